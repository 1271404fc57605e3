#pragma once
// A simulated serial device: a pseudo-terminal whose slave is published
// under a COM name in a port map directory, played by one personality.
#include "tools/devsim/Line.h"
#include "tools/devsim/Personalities.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace devsim {

class Device;

// What to do when the port map already has an entry under the name: it may
// be a link the user made to a real device.
enum class ExistingEntry { Refuse, Replace };

// Thrown when the name is taken and the entry is not to be replaced.
class EntryTaken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the device does with the bytes it receives. Runs on the device's own
// thread; answers with Device::Send / SendLater.
class Personality {
public:
    virtual ~Personality() = default;
    // Called once when the device thread starts.
    virtual void Start(Device&) {}
    // Called with each chunk received, with the line as it is at that moment.
    virtual void OnReceive(Device&, const QByteArray& bytes, const Line& line) { (void)bytes; (void)line; }
    // Called about every 5 ms; for personalities that send on their own.
    virtual void OnTick(Device&) {}
};

class Device {
public:
    // Opens a pty, puts the slave in raw mode, links `portsDir`/`comName` to it
    // and starts the device thread. Throws std::runtime_error on failure,
    // EntryTaken when the name has an entry that is to be kept.
    Device(const QString& portsDir, const QString& comName, std::unique_ptr<Personality> personality,
           ExistingEntry existing = ExistingEntry::Replace);
    ~Device();  // stops the thread, removes the link, closes the pty
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    QString ComName() const { return comName_; }
    QString SlavePath() const { return slavePath_; }

    // Called from personalities (device thread) or tests. Bytes are queued
    // and written as fast as the pty takes them, none dropped; after Vanish
    // they go nowhere.
    void Send(const QByteArray& bytes);
    void SendLater(int delayMs, const QByteArray& bytes);
    // Closes the master and removes the link: the slave side sees the device
    // go away (POLLHUP, read gives 0 or EIO) and what it had not read is lost.
    void Vanish();
    bool Vanished() const;
    // Bytes sent that the program has not read yet: still queued here or
    // waiting in the pty.
    long long Unread() const;
    // Of those, the bytes that have reached the program's side of the pty:
    // the driver holds them and a read would return them now.
    long long InDriver() const;

    Line CurrentLine() const;
    // Every byte received so far, in order; a chunk shows once the
    // personality has handled it.
    QByteArray Received() const;
    // Waits up to timeoutMs for Received() to reach `count` bytes.
    bool WaitReceived(int count, int timeoutMs) const;
    // Each distinct rate the line was set to, in the order first seen; the
    // device's own kIdleBaud counts only when the program sets it again.
    std::vector<int> RatesSeen() const;
    void ClearReceived();

private:
    void Run();
    void Wake();
    QByteArray ReadAvailable();
    void QueueDuePending();
    void Flush();
    void CloseMaster();
    void RemoveLink();
    int NextWaitMs() const;
    Line ReadLineLocked() const;
    long long InDriverLocked() const;

    QString comName_;
    QString linkPath_;
    QString slavePath_;
    int master_ = -1;
    int heldSlave_ = -1;  // keeps the pty alive between the program's opens
    std::unique_ptr<Personality> personality_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // received_ grew or the master closed
    QByteArray received_;
    mutable Line line_;
    mutable std::vector<int> ratesSeen_;
    QByteArray out_;  // sent, not yet taken by the pty
    struct Pending { std::chrono::steady_clock::time_point due; QByteArray bytes; };
    std::vector<Pending> pending_;
    bool vanished_ = false;
    bool vanishRequested_ = false;
    bool linkRemoved_ = false;
    bool stop_ = false;
    int wakeFds_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace devsim
