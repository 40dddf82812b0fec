/*
 * Queues a call on the context's event loop and, when a report build is running at delivery, parks
 * it until that build ends.
 */
#include "foundation/Helper/OutsideReportBuild.h"

#include "foundation/SystemHelper/ProgramEnd.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <utility>

namespace Helper {

void PostOutsideReportBuild(QObject* context, std::function<void()> call) {
    QPointer<QObject> guarded(context);
    QMetaObject::invokeMethod(
        context,
        [guarded, call = std::move(call)]() mutable {
            if (!guarded) return;
            if (SystemHelper::InReportBuild()) {
                SystemHelper::AfterReportBuild([guarded, call = std::move(call)]() mutable {
                    // Posting again instead of calling directly repeats the build check, as
                    // another build may be running at delivery.
                    if (guarded) PostOutsideReportBuild(guarded, std::move(call));
                });
                return;
            }
            call();
        },
        Qt::QueuedConnection);
}

}  // namespace Helper
