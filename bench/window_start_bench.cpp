// Start of the desktop window against a bare WebKitGTK window, side by side in one run on the
// same X server: the time from start to the first painted frame of each page, and the memory
// (PSS of the program and all its web processes) once it is idle. Runs under `xvfb-run`.
//
// The first frame is seen on the screen itself: a pixel in the sidebar's left padding turns
// #171717 once the page has drawn its sidebar; the bare page is painted in the same colour.
//
//   window_start_bench PROGRAM BARE_WINDOW [rounds] [idle-seconds]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kProbeX = 4;
constexpr int kProbeY = 300;
constexpr unsigned long kPageColour = 0x171717;
constexpr auto kPaintLimit = std::chrono::seconds(30);
constexpr auto kPollPause = std::chrono::milliseconds(2);

unsigned long probe_pixel(Display* display) {
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), kProbeX, kProbeY, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& env) {
  std::vector<std::string> vars(env);
  for (char** e = environ; *e != nullptr; ++e) vars.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name may hold spaces; the parent id follows the closing parenthesis and state.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    out[std::stoi(name)] = parent;
  }
  return out;
}

std::vector<pid_t> tree(pid_t root) {
  const auto links = parents();
  std::vector<pid_t> found{root};
  for (size_t i = 0; i < found.size(); ++i)
    for (const auto& [pid, parent] : links)
      if (parent == found[i]) found.push_back(pid);
  return found;
}

long pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value;
    }
    rollup.ignore(4096, '\n');
  }
  return 0;
}

void stop(pid_t pid) {
  const auto family = tree(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Web processes end with their parent; give them a moment, then make sure.
  for (int i = 0; i < 100; ++i) {
    bool alive = false;
    for (pid_t p : family)
      if (p != pid && kill(p, 0) == 0) alive = true;
    if (!alive) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (pid_t p : family)
    if (p != pid) kill(p, SIGKILL);
}

struct Sample {
  double start_ms = 0;
  double pss_mib = 0;
};

std::optional<Sample> measure(Display* display, const std::string& program,
                              const std::vector<std::string>& env, int idle_seconds) {
  for (int i = 0; i < 500 && probe_pixel(display) == kPageColour; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (probe_pixel(display) == kPageColour) {
    std::fprintf(stderr, "the screen still shows a page before %s starts\n", program.c_str());
    return std::nullopt;
  }
  const auto begin = Clock::now();
  const pid_t pid = spawn(program, env);
  if (pid < 0) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    return std::nullopt;
  }
  bool painted = false;
  while (Clock::now() - begin < kPaintLimit) {
    if (probe_pixel(display) == kPageColour) {
      painted = true;
      break;
    }
    std::this_thread::sleep_for(kPollPause);
  }
  const auto painted_at = Clock::now();
  if (!painted) {
    std::fprintf(stderr, "%s painted no page within %lld s\n", program.c_str(),
                 static_cast<long long>(kPaintLimit.count()));
    stop(pid);
    return std::nullopt;
  }
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  long kib = 0;
  for (pid_t p : tree(pid)) kib += pss_kib(p);
  stop(pid);
  return Sample{std::chrono::duration<double, std::milli>(painted_at - begin).count(),
                static_cast<double>(kib) / 1024.0};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM BARE_WINDOW [rounds] [idle-seconds]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const std::string bare = argv[2];
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const int idle = argc > 4 ? std::max(1, std::atoi(argv[4])) : 4;

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display (run under xvfb-run)\n");
    return 1;
  }
  char dir[] = "/tmp/plovarin-window-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string base = dir;
  // One data directory for every round: a start as the user sees it, with the database there.
  const std::vector<std::string> env{"XDG_DATA_HOME=" + base + "/data",
                                     "XDG_CACHE_HOME=" + base + "/cache",
                                     "WEBKIT_DISABLE_COMPOSITING_MODE=1"};

  struct Subject {
    const char* name;
    std::string path;
    std::vector<double> start_ms, pss_mib;
  };
  std::vector<Subject> subjects{{"plovarin-diagnostics", program, {}, {}},
                                {"bare WebKitGTK window", bare, {}, {}}};

  int status = 0;
  // A warm-up start of each, then rounds that take turns so drift hits both alike.
  for (int round = -1; round < rounds && status == 0; ++round) {
    for (auto& subject : subjects) {
      const auto sample = measure(display, subject.path, env, round < 0 ? 1 : idle);
      if (!sample) {
        status = 1;
        break;
      }
      if (round < 0) continue;
      subject.start_ms.push_back(sample->start_ms);
      subject.pss_mib.push_back(sample->pss_mib);
    }
  }
  XCloseDisplay(display);
  fs::remove_all(base);
  if (status != 0) return status;

  const auto& ours = subjects[0];
  const auto& ref = subjects[1];
  std::printf("Window start under Xvfb, %d rounds (median; memory %d s after the first frame)\n",
              rounds, idle);
  std::printf("  %-24s %14s %12s\n", "", "first frame", "PSS");
  for (const auto& s : subjects)
    std::printf("  %-24s %11.0f ms %8.1f MiB\n", s.name, median(s.start_ms), median(s.pss_mib));
  std::printf("  ratio (goal <= 1.20x time, <= 1.10x memory): %.2fx time, %.2fx memory\n",
              median(ours.start_ms) / median(ref.start_ms),
              median(ours.pss_mib) / median(ref.pss_mib));
  return 0;
}
