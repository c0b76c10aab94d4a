#pragma once

class QWidget;

namespace tsy::test
{

// A left click in the middle of a widget, as a user makes it.
void tap(QWidget *widget);

} // namespace tsy::test
