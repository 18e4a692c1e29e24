// The linear device on descriptors of the test's own: a termination request ends a write that
// the output does not take (a log nobody reads), instead of waiting for ever.
#include "platform/linear/linear_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/screen_model.h"
#include "platform/terminal/terminal_device.h"

namespace kv::linear {
namespace {

TEST(LinearDevice, ATerminationRequestEndsAWriteThatTheOutputDoesNotTake) {
  int keys[2];
  int output[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
  // The output pipe full, and nobody reading it.
  const std::string block(4096, 'x');
  while (::write(output[1], block.data(), block.size()) > 0) {
  }
  ::fcntl(output[1], F_SETFL, ::fcntl(output[1], F_GETFL) & ~O_NONBLOCK);

  platform::ScreenModel screen;
  screen.Put(12, 1, {.character = 'A'});
  {
    LinearDevice device(screen, {.input_fd = keys[0], .output_fd = output[1], .utf8 = false});
    std::thread terminate([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::kill(::getpid(), SIGTERM);
    });
    try {
      device.AwaitKey();
      ADD_FAILURE() << "the wait returned";
    } catch (const terminal::TerminalSignalled& signalled) {
      EXPECT_EQ(signalled.signal_number(), SIGTERM);
    }
    terminate.join();
  }
  for (int fd : {keys[0], keys[1], output[0], output[1]}) ::close(fd);
}

}  // namespace
}  // namespace kv::linear
