/*
 * Makes the one flag holder on the first shared() call, with the application object as parent;
 * later calls return that same object.
 */
#include "ViewModelOnBoarding.h"

#include <QCoreApplication>

namespace tsy
{

ViewModelOnBoarding::ViewModelOnBoarding(QObject *parent) : QObject(parent) {}

ViewModelOnBoarding &ViewModelOnBoarding::shared()
{
    static ViewModelOnBoarding *instance = new ViewModelOnBoarding(QCoreApplication::instance());
    return *instance;
}

} // namespace tsy
