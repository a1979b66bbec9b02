// bench_program_keys [PRESSES]: the whole program under an Xvfb of its own, against
// tovaris-script-target, run three times: with the virtual receiver (--timestamps), an IRman that
// the program polls, and with stand-ins for a kernel lirc device and for a remote input device,
// which wake it. Times from the receiver's last byte of a code (the IRman) or the write of the
// record or the events (the devices) to the
// first instruction of a bound Execute command (`date` writes the clock) and to the line a bound
// SendMessage leaves in the target's log; then the program's CPU while idle.
#include "ProgramBench.h"

namespace {

using namespace program_bench;

// Presses each key `presses` times, each released before the next press.
bool Measure(Bench& bench, KeyInput& input, int presses, std::vector<double>* execute,
	std::vector<double>* message)
{
	LogWatch watch(bench.log);
	if (!watch.Ready())
		return false;
	// The realtime clock `date` writes, taken to the monotonic one of the press.
	int64_t offset = MonotonicNs(CLOCK_REALTIME) - MonotonicNs();
	// A press comes at any moment of a polled receiver's poll, as a user's would: right after the
	// release was seen it would always wait nearly a whole poll. An event-driven one is left idle
	// in between, as by a user.
	srand(1);
	auto randomPhase = [] {
		std::this_thread::sleep_for(std::chrono::microseconds(rand() % 50000));
	};
	for (int i = 0; i < presses; i++) {
		std::filesystem::remove(bench.stamp);
		randomPhase();
		int64_t written = input.Press(0);
		if (written < 0 || !WaitFor([&] { return std::filesystem::exists(bench.stamp); })
			|| !bench.Status("No key is pressed"))
			return false;
		int64_t ran = strtoll(ReadText(bench.stamp).c_str(), nullptr, 10) - offset;
		execute->push_back((ran - written) / 1e6);

		off_t before = watch.Size();
		watch.Drain();
		randomPhase();
		written = input.Press(1);
		int64_t arrived = written < 0 ? -1 : watch.WaitPast(before);
		if (arrived < 0 || !bench.Status("No key is pressed"))
			return false;
		message->push_back((arrived - written) / 1e6);
	}
	return true;
}

// Sets the program up on `input`, teaches it and prints the figures of `presses` presses.
bool Run(const char* heading, Bench& bench, KeyInput& input, int presses)
{
	std::vector<double> execute, message;
	if (!bench.Start(input) || !bench.Teach(input)) {
		fprintf(stderr, "bench_program_keys: %s: the program could not be set up\n", heading);
		return false;
	}
	if (!Measure(bench, input, presses, &execute, &message)) {
		fprintf(stderr, "bench_program_keys: %s: a press was not acted on\n", heading);
		return false;
	}
	printf("%s\n", heading);
	printf("%-34s %6s %9s %9s %9s %9s\n", "key to", "n", "min ms", "median ms", "p99 ms", "max ms");
	Report("Execute (first instruction)", execute);
	Report("SendMessage (in the target's log)", message);
	fflush(stdout);
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	int presses = std::max(1, argc > 1 ? atoi(argv[1]) : 60);
	{
		Bench bench;
		IrmanInput irman;
		if (!Run("virtual IRman (50 ms poll)", bench, irman, presses))
			return 1;
		printf("idle CPU with a receiver:  %.3f %% of a core\n",
			IdlePercent(bench.program->Pid(), 20));
		irman.Command("hangup");
		// The loss is seen within a poll; the search then pauses between empty passes.
		std::this_thread::sleep_for(std::chrono::seconds(2));
		printf("idle CPU with none:        %.3f %% of a core\n\n",
			IdlePercent(bench.program->Pid(), 20));
		fflush(stdout);
	}
	{
		Bench bench;
		KernelInput device(bench.folder + "/lirc0");
		if (!Run("kernel lirc device (event-driven)", bench, device, presses))
			return 1;
		printf("idle CPU with the device:  %.3f %% of a core\n\n",
			IdlePercent(bench.program->Pid(), 20));
		fflush(stdout);
	}
	{
		Bench bench;
		std::filesystem::create_directories(bench.folder + "/input");
		InputDeviceInput device(bench.folder + "/input");
		if (!Run("input device (event-driven)", bench, device, presses))
			return 1;
		printf("idle CPU with the device:  %.3f %% of a core\n",
			IdlePercent(bench.program->Pid(), 20));
	}
	return 0;
}
