// The guard's program, apart from the clocks it runs on: the system's for the service, a
// test's own for the tests that drive the real program over its socket.
//   lanmei-guard [--state DIR] [--socket PATH]
//       serves the lock.
//   lanmei-guard --import FILE [--account UID] [--state DIR] [--socket PATH]
//       an administrator hands over a family's settings file ("peizi.ini") with the seconds it
//       counted today for the account (the file's owner unless UID is given).
//   lanmei-guard --reset-password [--state DIR] [--socket PATH]
//       an administrator sets the default password again.
// An administrator's request goes to the guard that answers on the socket, else into the
// state folder.
#pragma once

#include "guard_server.h"
#include "lock/lock_time.h"

namespace guard {

int run_guard(int argc, char** argv, const lock::LockClocks& clocks, const ServerLimits& limits);

} // namespace guard
