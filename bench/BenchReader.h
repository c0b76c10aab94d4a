#pragma once

#include <QAccessible>
#include <benchmark/benchmark.h>

namespace tsy::bench
{

// A screen reader on the accessibility layer, as a desktop with one runs
// the program: the layer is on, and at each focus, name or description
// event the reader reads the object's name, description, state and place
// in its parent.
inline void listenLikeAReader()
{
    QAccessible::setActive(true);
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        const QAccessible::Event type = event->type();
        if (type != QAccessible::Focus && type != QAccessible::NameChanged && type != QAccessible::DescriptionChanged)
            return;
        QAccessibleInterface *heard = event->accessibleInterface();
        if (!heard)
            return;
        benchmark::DoNotOptimize(heard->text(QAccessible::Name));
        benchmark::DoNotOptimize(heard->text(QAccessible::Description));
        benchmark::DoNotOptimize(heard->state());
        if (QAccessibleInterface *parent = heard->parent())
            benchmark::DoNotOptimize(parent->indexOfChild(heard));
    });
}

} // namespace tsy::bench
