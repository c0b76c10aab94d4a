#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QVariant>

namespace tsy::test
{

// Per-user folders of their own for runs of the `tessary` program, so that a
// run never meets the test's (or the user's) data, settings or instance.
class ProgramHome
{
  public:
    ProgramHome();
    QProcessEnvironment environment() const;
    QString root() const { return m_root; }
    QString dataFolder() const;     // the program's AppDataLocation
    QString instanceSocket() const; // the single-instance socket
    // The program's screen views so far, by screen name.
    QStringList screenViews() const;
    // Stores a sign-in token where the program will find it.
    void storeToken(const QString &token) const;
    // Stores a user setting (StorageUser's keys) where the program reads it.
    void storeSetting(const QString &key, const QVariant &value) const;
    // The user ids of the program's analytics events so far, oldest first.
    QStringList eventUserIds() const;

  private:
    QString m_root;
};

} // namespace tsy::test
