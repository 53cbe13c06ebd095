// The generative service's account: the model name and API key the requests
// use, and the hand-over of the console's account data to the open
// generation window.
//
// The remote console receives the balance, model name and key on its own
// thread and hands them over with PostAccount; on the main thread they go to
// the open window's receiver, which stores the pair with SetModelAndKey and
// shows the balance. While no window is open the data are dropped: the window
// asks for them again each time it opens.
//
// The key is a secret: nothing here logs or stores it anywhere but in the
// process-wide pair.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::genai {

// The pair a request reads when it starts.
struct SModelAndKey {
    std::string model;
    std::string key;
};

// Replaces the pair as one (a request never sees the model of one account
// message with the key of another). Any thread.
void SetModelAndKey(std::string model, std::string key);
// A copy of the current pair; both empty until the first account data.
// Any thread.
SModelAndKey GetModelAndKey();

// What the open generation window does with account data. Main thread.
class IAccountReceiver {
public:
    virtual void SetAccount(int64_t balance, const std::string& model, const std::string& key) = 0;

protected:
    ~IAccountReceiver() = default;
};

// The window installs itself while it is open and removes itself (null)
// before it goes; the receiver must outlive its installation. Main thread.
void SetAccountReceiver(IAccountReceiver* receiver);
// Removes the receiver only while it is the installed one (a window made
// again over the same data may have installed itself first). Main thread.
void RemoveAccountReceiver(IAccountReceiver* receiver);

// The console's account data on the main thread: to the open window's
// SetAccount, or dropped when none is open.
void ReceiveAccount(int64_t balance, const std::string& model, const std::string& key);

// Posts ReceiveAccount to the main thread; any thread (the console's). False
// when nothing could be posted (no player).
bool PostAccount(int64_t balance, const std::string& model, const std::string& key);

}  // namespace ovix::mp::genai
