/*
 * Registers a factory with Qt that gives two widget classes, matched by name, an accessible role
 * and leaves other objects to Qt by returning null.
 */
#include "accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace kelvor {

namespace {

QAccessibleInterface *accessibleRole(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // Must equal the meta-object's name, namespace included; after a rename the role is silently
    // lost.
    if (className == QLatin1String("kelvor::TfrmHlavni"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("kelvor::TPanel"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    return nullptr;
}

} // namespace

void installAccessibleRoles()
{
    QAccessible::installFactory(accessibleRole);
}

} // namespace kelvor
