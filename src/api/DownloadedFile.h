#pragma once

#include <QString>
#include <memory>

namespace tsy
{

// The file a download landed in. It stays where it is until the caller moves
// it; when the last copy of the handle goes away and the file was never
// moved, it is removed, so failed or ignored downloads leave nothing behind.
// Keep the handle alive until the move: a path copied out of it is only
// valid while the handle lives.
class DownloadedFile
{
  public:
    DownloadedFile() = default;
    // Takes over the file at `path`.
    explicit DownloadedFile(const QString &path);

    QString path() const;
    bool isValid() const { return bool(m_owner); }

    // Moves the file to `destination`, atomically replacing whatever is
    // there. Across file systems it is copied next to the destination first,
    // then renamed into place. On failure the file stays where it was and
    // `errorText` (when given) says why.
    bool moveTo(const QString &destination, QString *errorText = nullptr);

    // The folder downloads land in: ".downloads" in the application's data
    // folder, the file system of the work folders, readable only by the user.
    static QString landingFolder();
    // Removes what downloads cut short (by a crash, a kill or a power loss)
    // left in the landing folder: their bodies can hold notes and files of
    // the account. At start, before any download begins, and in the
    // sign-out's wipe. False when an entry could not be removed (logged).
    static bool removeLeftovers();

  private:
    struct Owner;
    std::shared_ptr<Owner> m_owner;
};

} // namespace tsy
