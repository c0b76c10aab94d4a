#include "NoteListAccessible.h"

#include "NoteListView.h"
#include "NoteRowDelegate.h"
#include "NoteRowsModel.h"
#include "app/ReaderRenames.h"
#include "app/ShownName.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QWindow>

namespace tsy
{

namespace
{

// What a row shows besides its title (the row's name says that), read
// out: its texts as the row cuts them (the private comment, the text), then
// its links' titles and its attachments' names.
QString rowDescription(const NoteRowLayout &layout, const NoteRowExtras &extras)
{
    QStringList parts;
    for (const TextBlock &block : layout.texts) {
        if (block.role == TextRole::title)
            continue;
        const QString text = block.lines.join(QLatin1Char(' '));
        parts << (block.role == TextRole::privateComment ? QStringLiteral("Private comment: ") + text : text);
    }
    QStringList links;
    for (const Links &link : extras.links)
        links << shownName(link.title.trimmed().isEmpty() ? linkHost(link.linkUrl) : link.title.trimmed());
    if (!links.isEmpty())
        parts << QStringLiteral("Links: ") + links.join(QStringLiteral(", "));
    QStringList files;
    for (const Files &file : extras.files)
        files << shownName(file.fileName);
    if (!files.isEmpty())
        parts << QStringLiteral("Attachments: ") + files.join(QStringLiteral(", "));
    return parts.join(QLatin1Char('\n'));
}

// A rectangle of the list's viewport, in screen coordinates.
QRect onScreen(const NoteListView *view, QRect rect)
{
    rect.moveTopLeft(view->viewport()->mapToGlobal(rect.topLeft()));
    return rect;
}

// The row whose index widget `widget` is, or none.
QModelIndex rowOfIndexWidget(const NoteListView *view, const QWidget *widget)
{
    const QModelIndex i = view->indexAt(widget->geometry().center());
    return i.isValid() && view->indexWidget(i) == widget ? i : QModelIndex();
}

// The row a widget over the list (an image strip) holding the keyboard
// belongs to, or none.
QModelIndex rowUnderFocusedWidget(const NoteListView *view)
{
    QWidget *focused = QApplication::focusWidget();
    QWidget *viewport = view->viewport();
    if (!focused || focused == viewport || !viewport->isAncestorOf(focused))
        return {};
    while (focused->parentWidget() != viewport)
        focused = focused->parentWidget();
    return rowOfIndexWidget(view, focused);
}

QAccessible::Id registered(QAccessibleInterface *iface)
{
    return QAccessible::registerAccessibleInterface(iface);
}

class RowAccessible;

// The row interfaces handed out for a list, by key. A row's interface lives
// as long as its note is listed, whatever else changes in the list: a screen
// reader keeps its place by it. Once a change is over, the rows that left
// give theirs up, and a focused list tells which row has the focus when the
// change moved it to another.
class RowInterfaces : public QObject
{
  public:
    explicit RowInterfaces(NoteListView *view) : QObject(view), m_view(view)
    {
        setObjectName(QStringLiteral("noteListAccessibleRows"));
        QAbstractItemModel *model = view->model();
        // Only the rows that leave may take their interfaces with them (a
        // reset or a new layout: any of them).
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) { mayLeave(first, last); });
        const auto anyMayLeave = [this] {
            m_anyMayBeGone = true;
            settleLater();
        };
        connect(model, &QAbstractItemModel::modelReset, this, anyMayLeave);
        // (after any change of the rows, the current row is checked)
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { settleLater(); });
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { settleLater(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, anyMayLeave);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &first, const QModelIndex &last) { rowsChanged(first.row(), last.row()); });
        m_announced = keyOf(view->currentIndex());
    }
    ~RowInterfaces() override { clear(); }

    static RowInterfaces &of(NoteListView *view)
    {
        auto *found = view->findChild<RowInterfaces *>(QStringLiteral("noteListAccessibleRows"),
                                                       Qt::FindDirectChildrenOnly);
        return found ? *found : *new RowInterfaces(view);
    }
    QAccessibleInterface *row(const QString &key);
    void clear()
    {
        for (const QAccessible::Id id : std::exchange(m_ids, {}))
            QAccessible::deleteAccessibleInterface(id);
    }
    // The current row changed: a reader hears of it once the turn is over.
    void currentMoved()
    {
        m_currentMoved = true;
        settleLater();
    }

  private:
    static QString keyOf(const QModelIndex &index) { return index.data(NoteRowsModel::KeyRole).toString(); }
    void settleLater()
    {
        if (std::exchange(m_settling, true))
            return;
        QMetaObject::invokeMethod(
            this, [this] { settle(); }, Qt::QueuedConnection);
    }
    // Drops the interfaces of rows no longer listed (of those that left
    // since) and names the current row when it moved or is not the one last
    // named.
    void settle();
    // Rows first..last are about to leave (they may come back in the same
    // turn: a note moving between the pinned and the other notes).
    void mayLeave(int first, int last);
    // The data of rows first..last changed: the interfaces among them tell
    // a reader of a new name or description.
    void rowsChanged(int first, int last);

    NoteListView *m_view;
    QHash<QString, QAccessible::Id> m_ids;
    QString m_announced; // the row the last focus event named
    bool m_settling = false;
    // Since the last settle(): the keys of rows with interfaces that left (or
    // any of them); the current row moved (it may have come back to the row
    // last named, whose name may have changed).
    QSet<QString> m_mayBeGone;
    bool m_anyMayBeGone = false;
    bool m_currentMoved = false;
};

// What a row and each of its controls share: the list, the row's key (its
// index is looked up by key: rows move), no object of their own, actions.
class RowPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
  public:
    RowPartAccessible(NoteListView *view, QString key) : m_view(view), m_key(std::move(key)) {}

    QModelIndex index() const { return m_view ? m_view->indexOfKey(m_key) : QModelIndex(); }
    bool isValid() const override { return index().isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString &) override {}
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

  protected:
    QPointer<NoteListView> m_view;
    QString m_key;
};

// One control of a note row.
class ControlAccessible : public RowPartAccessible
{
  public:
    ControlAccessible(NoteListView *view, QString key, RowHit hit, QAccessible::Id row)
        : RowPartAccessible(view, std::move(key)), m_hit(hit), m_row(row)
    {
    }

    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::accessibleInterface(m_row); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const QModelIndex i = index();
        if (t != QAccessible::Name || !i.isValid())
            return {};
        return m_view->rowDelegate()->layoutFor(i).controlName(m_hit);
    }
    QRect rect() const override
    {
        const QModelIndex i = index();
        return i.isValid() ? onScreen(m_view, m_view->controlRect(i, m_hit)) : QRect();
    }
    QAccessible::Role role() const override
    {
        return m_hit.control == RowControl::linkRow || m_hit.control == RowControl::parentLine
                   ? QAccessible::Link
                   : QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        const QModelIndex i = index();
        if (!i.isValid()) {
            s.invisible = true;
            return s;
        }
        s.focused = m_view->hasFocus() && m_view->currentIndex() == i && m_view->focusHit() == m_hit;
        s.offscreen = !m_view->viewport()->rect().intersects(m_view->controlRect(i, m_hit));
        return s;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (name == pressAction())
            m_view->pressControl(m_key, m_hit);
        else if (name == setFocusAction())
            m_view->focusControl(m_key, m_hit);
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        return name == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList();
    }

    const RowHit &hit() const { return m_hit; }

  private:
    RowHit m_hit;
    QAccessible::Id m_row;
};

// One row of the list.
class RowAccessible : public RowPartAccessible
{
  public:
    RowAccessible(NoteListView *view, QString key) : RowPartAccessible(view, std::move(key)) {}
    ~RowAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_controls))
            QAccessible::deleteAccessibleInterface(id);
    }
    void setId(QAccessible::Id id) { m_id = id; }
    // Tells a reader that heard the row's name or description of a new one
    // (a title edited elsewhere, a link added); nothing for texts that stay.
    // A reader says nothing of a new name of the row that has the keys: it
    // hears that row anew.
    void tellChangedTexts()
    {
        for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Description}) {
            QString &heard = t == QAccessible::Name ? m_heardName : m_heardDescription;
            if (heard.isNull())
                continue; // (never read: nothing to correct)
            const QString current = currentText(t);
            if (current == heard)
                continue;
            heard = current;
            QAccessibleEvent event(this,
                                   t == QAccessible::Name ? QAccessible::NameChanged : QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
            if (t == QAccessible::Name)
                m_rename.tellNewName(this); // (when the row has the keys)
        }
    }
    // The interfaces of controls the row no longer shows go (a link or file
    // removed); the others, and the row's own, stay.
    void dropGoneControls()
    {
        QSet<int> shown;
        for (const RowHit &hit : controls())
            shown.insert(slotOf(hit));
        for (auto it = m_controls.begin(); it != m_controls.end();) {
            if (shown.contains(it.key())) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_controls.erase(it);
        }
    }

    QAccessibleInterface *focusChild() const override
    {
        // A widget over the row (a tile of its image strip) with the keyboard.
        QWidget *focused = QApplication::focusWidget();
        if (QWidget *strip = imageStrip(); strip && focused && (focused == strip || strip->isAncestorOf(focused)))
            return QAccessible::queryAccessibleInterface(focused);
        if (!m_view || !m_view->hasFocus() || m_view->currentIndex() != index())
            return nullptr;
        const RowHit hit = m_view->focusHit();
        if (hit.control == RowControl::none || hit.control == RowControl::noteBlock)
            return nullptr;
        return child(int(controls().indexOf(hit)));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int i) const override
    {
        const QList<RowHit> hits = controls();
        if (i >= 0 && i < hits.size()) {
            const int slot = slotOf(hits.at(i));
            auto found = m_controls.constFind(slot);
            if (found == m_controls.cend())
                found = m_controls.insert(slot, registered(new ControlAccessible(m_view, m_key, hits.at(i), m_id)));
            return QAccessible::accessibleInterface(found.value());
        }
        QWidget *strip = imageStrip();
        if (i == hits.size() && strip)
            return QAccessible::queryAccessibleInterface(strip);
        return m_rename.childAt(i, int(hits.size()) + (strip ? 1 : 0));
    }
    int childCount() const override { return ownChildCount() + m_rename.extraChildren(); }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (auto *control = dynamic_cast<const ControlAccessible *>(c))
            return int(controls().indexOf(control->hit()));
        if (c && imageStrip() && c->object() == imageStrip())
            return int(controls().size());
        return m_rename.indexOf(c, ownChildCount());
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return m_heardName = currentText(t);
        case QAccessible::Description:
            return m_heardDescription = currentText(t);
        default:
            return {};
        }
    }
    QRect rect() const override
    {
        const QModelIndex i = index();
        return i.isValid() ? onScreen(m_view, m_view->visualRect(i)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QModelIndex i = index();
        if (!i.isValid()) {
            s.invisible = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(i);
        const RowHit hit = m_view->focusHit();
        s.focused = m_view->hasFocus() && m_view->currentIndex() == i &&
                    (hit.control == RowControl::none || hit.control == RowControl::noteBlock);
        s.offscreen = !m_view->viewport()->rect().intersects(m_view->visualRect(i));
        return s;
    }

    // The note row opens its note and shows its menu; the help footer does nothing.
    QStringList actionNames() const override
    {
        return NoteRowsModel::isNoteRow(index()) ? QStringList{pressAction(), showMenuAction(), setFocusAction()}
                                                 : QStringList{setFocusAction()};
    }
    void doAction(const QString &name) override
    {
        const QModelIndex i = index();
        if (!i.isValid())
            return;
        if (name == pressAction() && NoteRowsModel::isNoteRow(i))
            m_view->pressControl(m_key, {RowControl::noteBlock, 0});
        else if (name == showMenuAction() && NoteRowsModel::isNoteRow(i))
            m_view->openRowMenu(i, m_view->visualRect(i).topLeft() + QPoint(24, 24));
        else if (name == setFocusAction())
            m_view->focusControl(m_key, {RowControl::noteBlock, 0});
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == pressAction())
            return {QStringLiteral("Return")};
        if (name == showMenuAction())
            return {QStringLiteral("Shift+F10")};
        return {};
    }

  private:
    QString currentText(QAccessible::Text t) const
    {
        const QModelIndex i = index();
        if (!i.isValid())
            return QStringLiteral(""); // (not null: read, and empty)
        if (t == QAccessible::Name)
            return i.data(Qt::AccessibleTextRole).toString();
        if (i.data(NoteRowsModel::KindRole).toInt() == int(NoteRowsModel::Kind::footer))
            return helpFooterText(); // the keys the footer shows
        return NoteRowsModel::isNoteRow(i) ? rowDescription(m_view->rowDelegate()->layoutFor(i),
                                                            i.data(NoteRowsModel::ExtrasRole).value<NoteRowExtras>())
                                           : QStringLiteral("");
    }
    static int slotOf(const RowHit &hit) { return int(hit.control) * 10000 + hit.index; }
    // The controls a screen reader finds in the row: all but the note
    // itself (which the row is).
    QList<RowHit> controls() const
    {
        const QModelIndex i = index();
        if (!NoteRowsModel::isNoteRow(i))
            return {};
        QList<RowHit> hits = m_view->rowDelegate()->layoutFor(i).controls();
        hits.removeAll(RowHit{RowControl::noteBlock, 0});
        return hits;
    }
    QWidget *imageStrip() const
    {
        const QModelIndex i = index();
        return i.isValid() ? m_view->indexWidget(i) : nullptr;
    }
    int ownChildCount() const { return int(controls().size()) + (imageStrip() ? 1 : 0); }

    QAccessible::Id m_id = 0;
    mutable QHash<int, QAccessible::Id> m_controls; // by control and index
    mutable QString m_heardName, m_heardDescription; // as a reader last read or was told them (null: never)
    RenameStandIn m_rename;
};

void RowInterfaces::settle()
{
    m_settling = false;
    const bool any = std::exchange(m_anyMayBeGone, false);
    const QSet<QString> left = std::exchange(m_mayBeGone, {});
    for (auto it = m_ids.begin(); it != m_ids.end() && (any || !left.isEmpty());) {
        if ((!any && !left.contains(it.key())) || m_view->indexOfKey(it.key()).isValid()) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = m_ids.erase(it);
    }
    const QString current = keyOf(m_view->currentIndex());
    const bool moved = std::exchange(m_currentMoved, false);
    if (!m_view->hasFocus() || current.isEmpty() || (current == m_announced && !moved))
        return;
    m_announced = current;
    announceFocusedControl(m_view);
}

void RowInterfaces::mayLeave(int first, int last)
{
    settleLater();
    if (m_ids.isEmpty())
        return;
    if (last - first + 1 > m_ids.size()) {
        m_anyMayBeGone = true; // (fewer interfaces than rows leaving: each looked up)
        return;
    }
    for (int row = std::max(first, 0); row <= last; ++row)
        if (const QString key = keyOf(m_view->model()->index(row, 0)); m_ids.contains(key))
            m_mayBeGone.insert(key);
}

void RowInterfaces::rowsChanged(int first, int last)
{
    if (m_ids.isEmpty())
        return;
    QList<QAccessible::Id> changed;
    if (last - first + 1 > m_ids.size()) {
        // (fewer interfaces than changed rows: each one's row looked up)
        for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
            if (const int row = m_view->indexOfKey(it.key()).row(); row >= first && row <= last)
                changed << it.value();
    } else {
        for (int row = std::max(first, 0); row <= last; ++row)
            if (const auto found = m_ids.constFind(keyOf(m_view->model()->index(row, 0))); found != m_ids.cend())
                changed << found.value();
    }
    for (const QAccessible::Id id : std::as_const(changed)) {
        if (auto *row = dynamic_cast<RowAccessible *>(QAccessible::accessibleInterface(id))) {
            row->dropGoneControls();
            row->tellChangedTexts();
        }
    }
}

QAccessibleInterface *RowInterfaces::row(const QString &key)
{
    auto found = m_ids.constFind(key);
    if (found == m_ids.cend()) {
        auto *row = new RowAccessible(m_view, key);
        found = m_ids.insert(key, registered(row));
        row->setId(found.value());
    }
    return QAccessible::accessibleInterface(found.value());
}

// The list.
class ListAccessible : public QAccessibleWidget
{
  public:
    explicit ListAccessible(NoteListView *view) : QAccessibleWidget(view, QAccessible::List) {}

    NoteListView *view() const { return static_cast<NoteListView *>(widget()); }
    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QAccessibleInterface *child(int i) const override
    {
        if (i < 0 || i >= childCount())
            return nullptr;
        const QString key = view()->model()->index(i, 0).data(NoteRowsModel::KeyRole).toString();
        return RowInterfaces::of(view()).row(key);
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (auto *row = dynamic_cast<const RowAccessible *>(c))
            return row->index().isValid() ? row->index().row() : -1;
        return QAccessibleWidget::indexOfChild(c);
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex i = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return i.isValid() ? child(i.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        if (const QModelIndex over = rowUnderFocusedWidget(view()); over.isValid()) {
            QAccessibleInterface *row = child(over.row());
            return row ? row->focusChild() : nullptr;
        }
        const QModelIndex current = view()->currentIndex();
        if (!view()->hasFocus() || !current.isValid())
            return nullptr;
        QAccessibleInterface *row = child(current.row());
        QAccessibleInterface *control = row ? row->focusChild() : nullptr;
        return control ? control : row;
    }
};

// A plain widget laid over a row (its image strip): a part of that row,
// as the row lists it, not of the list's viewport.
class OverRowAccessible : public QAccessibleWidget
{
  public:
    OverRowAccessible(QWidget *widget, NoteListView *view) : QAccessibleWidget(widget), m_view(view) {}
    QAccessibleInterface *parent() const override
    {
        const QModelIndex i = m_view ? rowOfIndexWidget(m_view, widget()) : QModelIndex();
        if (!i.isValid())
            return QAccessibleWidget::parent();
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_view.data());
        return list ? list->child(i.row()) : nullptr;
    }

  private:
    QPointer<NoteListView> m_view;
};

QAccessibleInterface *noteListFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tsy::NoteListView"))
        return new ListAccessible(static_cast<NoteListView *>(object));
    if (className == QLatin1String("QWidget")) {
        auto *widget = static_cast<QWidget *>(object);
        QWidget *viewport = widget->parentWidget();
        auto *view = viewport ? qobject_cast<NoteListView *>(viewport->parentWidget()) : nullptr;
        if (view && view->viewport() == viewport)
            return new OverRowAccessible(widget, view);
    }
    return nullptr;
}

} // namespace

void installNoteListAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(noteListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceCurrentRowLater(NoteListView *list)
{
    if (QAccessible::isActive())
        RowInterfaces::of(list).currentMoved();
}

void announceFocusedControl(NoteListView *list)
{
    QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(list);
    QAccessibleInterface *focused = listInterface ? listInterface->focusChild() : nullptr;
    if (!focused)
        return;
    QAccessibleEvent event(focused, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace tsy
