// Icons with separate pictures per mode and state, from files named by
// convention: "<base>_inactive.png" (or "<base>.png") for the normal picture,
// "_hover", "_active" and "_disabled" for the others.
#pragma once

#include <QtCore/QString>
#include <QtGui/QIcon>

QIcon kStateIcon(const QString &base);
