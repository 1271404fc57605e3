#pragma once
// Runs calls made on other threads on the thread this object lives in, one
// per posted event, in the order they were posted.
//
// The calls wait in a queue under a std::mutex instead of travelling inside
// a functor Qt allocates: the thread sanitizer cannot see Qt's own locks, so
// a functor written on one thread and run on another looks like a race to
// it, while the hand-over through this mutex is one it can follow.
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace serial {

class CallInbox final : public QObject {
public:
    // Any thread.
    void Post(std::function<void()> call);

protected:
    void customEvent(QEvent* event) override;

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace serial
