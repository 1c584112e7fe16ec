/*
 * Keeps the list of control-event keys that stay silent while the view's events are suspended;
 * each key is stored once.
 */
#include "ui/wizard/data_convert_view.h"

namespace lorvane {

void DataConvertView::RegisterEvent(const QString& controlName, const QString& eventName) {
    const QString key = controlName + u'.' + eventName;
    if (!registered_.contains(key))
        registered_ << key;
}

} // namespace lorvane
