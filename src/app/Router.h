#pragma once

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QString>

namespace tsy
{

// One step of a window's navigation path: the note viewer of a postId.
struct Route {
    enum class Kind { noteViewer };
    Kind kind = Kind::noteViewer;
    QString postId;

    static Route noteViewer(const QString &postId) { return {Kind::noteViewer, postId}; }
    // "noteViewer_<postId>"
    QString id() const { return QStringLiteral("noteViewer_") + postId; }
    friend bool operator==(const Route &, const Route &) = default;
};

inline size_t qHash(const Route &route, size_t seed = 0) noexcept
{
    return qHash(route.postId, seed);
}

// The navigation path of one window; its last step is the screen on top.
// Each window owns one and hands it to the screens inside it.
class Router : public QObject
{
    Q_OBJECT
  public:
    explicit Router(QObject *parent = nullptr) : QObject(parent) {}

    const QList<Route> &path() const { return m_path; }
    bool isEmpty() const { return m_path.isEmpty(); }
    void setPath(const QList<Route> &path);
    void push(const Route &route);
    void pushNoteViewer(const QString &postId) { push(Route::noteViewer(postId)); }
    // Removes the last step; nothing on an empty path.
    void routerPop();

  Q_SIGNALS:
    void pathChanged();

  private:
    QList<Route> m_path;
};

} // namespace tsy
