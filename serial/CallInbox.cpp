#include "serial/CallInbox.h"

#include <QCoreApplication>
#include <QEvent>

namespace serial {

void CallInbox::Post(std::function<void()> call)
{
    // Made before the queue's unlock, so that its delivery and deletion on
    // the other thread come after it for the sanitizer too.
    auto* event = new QEvent(QEvent::User);
    {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    QCoreApplication::postEvent(this, event);
}

void CallInbox::customEvent(QEvent*)
{
    std::function<void()> call;
    {
        const std::lock_guard lock(mutex_);
        if (calls_.empty())
            return;
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    call();
}

}  // namespace serial
