// A flag raised for a scope: set on entry, given back its old value on
// every way out (an exception too), so scopes nest.
//
// Threads: the flag's owner's.
#pragma once

namespace ovix::mp {

class CFlagScope {
public:
    explicit CFlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~CFlagScope() { flag_ = saved_; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace ovix::mp
