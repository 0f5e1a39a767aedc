// The programs' PC: each call goes to the one machine of the process.
#include "pc/pc.h"

#include "base/exit_codes.h"
#include "host/process.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "machine.h"

namespace pc {

namespace {

std::unique_ptr<detail::Machine>& TheMachine() {
  static std::unique_ptr<detail::Machine> machine;
  return machine;
}

// False when the machine lost output on the way (a recording whose write failed).
bool FinishMachine() {
  return !TheMachine() || TheMachine()->Finish();
}

// A program that calls the PC before it starts a machine gets a terminal.
detail::Machine& M() {
  auto& machine = TheMachine();
  if (!machine) detail::InstallMachine(detail::MakeTerminalMachine());
  return *machine;
}

}  // namespace

namespace detail {

void InstallMachine(std::unique_ptr<Machine> machine) {
  // The machine's storage must outlive the exit handler, so it comes first.
  static const bool finishAtExit = (TheMachine(), host::AtProcessEnd([] {
                                      FinishMachine();
                                      // A signal that came while the machine finished (the
                                      // recording's second pass) ends the program as it asks.
                                      if (const int signal = host::EndSignal()) {
                                        host::FlushStandardOutput();
                                        host::DieOfSignal(signal);
                                      }
                                    }));
  (void)finishAtExit;
  FinishMachine();
  TheMachine() = std::move(machine);
}

void ExitBySignal(int signal) {
  FinishMachine();
  host::FlushStandardOutput();
  host::DieOfSignal(signal);
}

void ReportLine(const std::string& line) {
  host::WriteErrorLine(line);
}

void FinishAndEndAtOnce(const std::string& line, int code) {
  FinishMachine();
  ReportLine(line);
  host::EndProcessAtOnce(code);
}

}  // namespace detail

host::ScreenState Screen() {
  return M().Screen();
}

void StartTerminal() {
  detail::InstallMachine(detail::MakeTerminalMachine());
}

void StartEmbeddedTerminal(ConsoleLines lines) {
  detail::InstallMachine(detail::MakeEmbeddedTerminalMachine(std::move(lines)));
}

[[noreturn]] void Exit(int code) {
  if (TheMachine()) TheMachine()->BeforeExit(code);
  // A recording that failed turns a good end into the failure's code, after the show.
  if (!FinishMachine() && code == 0) code = exit_codes::kCantCreat;
  if (TheMachine() && TheMachine()->EndsByThrow()) throw ProgramEnded{code};
  host::EndProcess(code);
}

void ConsoleWrite(std::string_view text) {
  M().ConsoleWrite(text);
}

void ConsoleWriteLine(std::string_view text) {
  M().ConsoleWriteLine(text);
}

std::string ConsoleReadLine() {
  return M().ConsoleReadLine();
}

bool KeyAvailable() {
  return M().KeyAvailable();
}

uint16_t ReadKey() {
  return M().ReadKey();
}

uint32_t TickCounter() {
  return M().TickCounter();
}

void WaitForTick() {
  detail::Machine& machine = M();
  machine.WaitForTickAfter(machine.TickCounter());
}

void WaitForTickAfter(uint32_t counter) {
  M().WaitForTickAfter(counter);
}

TimeOfDay GetTimeOfDay() {
  return M().GetTimeOfDay();
}

void SetVideoMode(uint8_t mode) {
  M().SetVideoMode(mode);
}

uint8_t VideoMode() {
  return M().Vga().mode;
}

uint8_t* GraphicsMemory() {
  return M().Vga().graphics.data();
}

void DacWrite(uint8_t first, const uint8_t* rgb, size_t count) {
  M().Vga().DacWrite(first, rgb, count);
}

const uint8_t* Dac() {
  return M().Vga().dac.data();
}

void GraphicsMemoryWritten() {
  M().GraphicsMemoryWritten();
}

int AddTickObserver(TickObserver observer) {
  return M().AddTickObserver(std::move(observer));
}

void RemoveTickObserver(int id) {
  M().RemoveTickObserver(id);
}

}  // namespace pc
