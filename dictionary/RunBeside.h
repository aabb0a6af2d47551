// Two pieces of work run at the same time, where the machine allows.
#pragma once

#include <exception>
#include <system_error>
#include <thread>

namespace glidra {

// Runs side on a thread of its own while main runs on this one, or both here, one after the
// other, where no second thread is to be had. Rethrows a failure of either once both ended.
template <typename TSide, typename TMain> void RunBeside(TSide side, TMain main) {
  if (std::thread::hardware_concurrency() < 2) {
    side();
    main();
    return;
  }
  std::exception_ptr failure;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        side();
      } catch (...) {
        failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    side();
    main();
    return;
  }
  try {
    main();
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (failure) std::rethrow_exception(failure);
}

} // namespace glidra
