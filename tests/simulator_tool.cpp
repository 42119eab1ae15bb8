// The simulator as its users run it: the command line's conventions, what a run needs over long
// virtual times and many fresh starts, and the map drawn to pixels. Each case runs
// build/.../lumaset-sim as a child process (native only).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kSim = LUMASET_SIM_PATH;
const std::string kDemo = LUMASET_DEMO_SCENARIO;

struct Ran {
  int status = -1;  // the exit status, or -1 when the program did not exit by itself
  int signal = 0;   // the signal that ended it, or 0
  std::string out, err;
  long peakKb = 0;  // the child's peak resident memory
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Where the child's standard streams lead, when not to files of the test's own.
struct Streams {
  bool inputClosed = false;
  std::optional<std::string> outputTo;  // standard output appended to this file
  bool outputClosedPipe = false;         // a pipe whose reader is gone before the child starts
};

class SimTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("lumaset_sim_" + std::to_string(getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const std::string& name) const { return dir_ / name; }

  // Runs the simulator with the arguments, standard input from the text.
  Ran sim(std::vector<std::string> args, const std::string& input = "", const Streams& streams = {}) {
    writeFile(file("stdin"), input);
    args.insert(args.begin(), kSim);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.inputClosed) posix_spawn_file_actions_addclose(&actions, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, file("stdin").c_str(), O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    if (streams.outputClosedPipe) {
      if (pipe(pipeEnds) != 0) return {};
      close(pipeEnds[0]);
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else if (streams.outputTo) {
      posix_spawn_file_actions_addopen(&actions, 1, streams.outputTo->c_str(), O_WRONLY | O_APPEND, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Ran ran;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, kSim.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (spawned != 0) return ran;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ran.peakKb = usage.ru_maxrss;
    ran.out = streams.outputTo || streams.outputClosedPipe ? "" : readFile(file("stdout"));
    ran.err = readFile(file("stderr"));
    return ran;
  }

  fs::path dir_;
};

// ---- conventions ---------------------------------------------------------------------------

TEST_F(SimTool, VersionComesFromTheProject) {
  const Ran ran = sim({"--version"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "lumaset-sim " LUMASET_EXPECTED_VERSION "\n");
}

TEST_F(SimTool, DashReadsTheScenarioFromStandardInput) {
  const Ran ran = sim({"-", "-q"}, "at 100 player 2.47 962.943 9.973\nrun 1000\n");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find("virtual time run   00:01.000 (50 frames of 20 ms)"), std::string::npos) << ran.out;
  const Ran bad = sim({"-"}, "run 10\nrun 20\n");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "standard input:2: nothing may follow 'run'\n");
}

TEST_F(SimTool, ABadOutputPathLeavesEveryOtherFileUntouched) {
  writeFile(file("trace.jsonl"), "kept\n");
  const Ran ran = sim({"--trace", file("trace.jsonl").string(), "--state", file("no/such/folder/state.json").string()});
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.err.find("state.json: cannot write the file: its folder does not exist"), std::string::npos) << ran.err;
  EXPECT_EQ(readFile(file("trace.jsonl")), "kept\n");
  EXPECT_EQ(ran.out, "");
  // A bad scenario, too, leaves the outputs as they were.
  writeFile(file("bad.scn"), "jump\nrun 10\n");
  EXPECT_EQ(sim({file("bad.scn").string(), "--trace", file("trace.jsonl").string()}).status, 2);
  EXPECT_EQ(readFile(file("trace.jsonl")), "kept\n");
}

// Options that make no sense, and outputs that would overwrite the scenario or one another, are
// refused with status 2 before anything runs: nothing on standard output, every file as it was.
TEST_F(SimTool, NonsenseOnTheCommandLineIsRefusedBeforeAnythingRuns) {
  const std::string scenario = file("x.scn").string(), kept = file("kept.json").string();
  const std::string link = file("link.scn").string(), keptLink = file("kept-link.json").string();
  const std::string scenarioText = "run 100\n";
  writeFile(scenario, scenarioText);
  writeFile(kept, "kept\n");
  fs::create_hard_link(scenario, link);
  fs::create_hard_link(kept, keptLink);
  const std::string fresh = file("new.json").string(), freshAgain = (dir_ / "sub" / ".." / "new.json").string();
  fs::create_directories(dir_ / "sub");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{scenario, "--trace", scenario}, "--trace '" + scenario + "' is the scenario's own file ('" + scenario + "'): it would be overwritten"},
      {{scenario, "--state", link}, "--state '" + link + "' is the scenario's own file ('" + scenario + "'): it would be overwritten"},
      {{"--trace", kept, "--map", keptLink}, "--trace and --map name the same file ('" + kept + "', '" + keptLink + "')"},
      {{"--state", fresh, "--map", freshAgain}, "--state and --map name the same file ('" + fresh + "', '" + freshAgain + "')"},
      {{scenario, "--html", link}, "--html '" + link + "' is the scenario's own file ('" + scenario + "'): it would be overwritten"},
      {{"--map", kept, "--html", keptLink}, "--map and --html name the same file ('" + kept + "', '" + keptLink + "')"},
      {{""}, "SCENARIO: the file name is empty"},
      {{"--trace", ""}, "--trace: the file name is empty"},
      {{"--from", "10", "--to", "5"}, "--from 10 is after --to 5: the timeline would show nothing"},
      {{"--from", "3x"}, "--from: '3x' is not a time (ms, or mm:ss.mmm)"},
      {{"--to", "4294967296"}, "--to: '4294967296' is not a time (ms, or mm:ss.mmm)"},
      {{scenario, "--map", kept, "--map-at", "101"}, "--map-at 101 is past the run's end, 00:00.100"},
      {{"--map-at", "10"}, "--map-at needs --map"},
      {{"--thread", "1e3"}, "--thread: '1e3' is no script thread's id (a whole number from 1)"},
      {{"--thread", "0"}, "--thread: '0' is no script thread's id (a whole number from 1)"},
      {{"--trace"}, "--trace: 1 required FILE missing\nRun with --help for more information."},
      {{scenario, scenario}, "The following argument was not expected: " + scenario + "\nRun with --help for more information."},
  };
  for (const Case& c : cases) {
    const Ran ran = sim(c.args);
    std::string args;
    for (const std::string& arg : c.args) args += " '" + arg + "'";
    EXPECT_EQ(ran.status, 2) << args;
    EXPECT_EQ(ran.err, "lumaset-sim: " + c.err + "\n") << args;
    EXPECT_EQ(ran.out, "") << args;
    EXPECT_EQ(readFile(scenario), scenarioText) << args;
    EXPECT_EQ(readFile(kept), "kept\n") << args;
    EXPECT_FALSE(fs::exists(fresh)) << args;
  }
  // Standard output is an output too: appended to the scenario, it would grow the scenario.
  const Ran appended = sim({scenario, "-q"}, "", Streams{false, scenario, false});
  EXPECT_EQ(appended.status, 2);
  EXPECT_EQ(appended.err, "lumaset-sim: standard output '/dev/stdout' is the scenario's own file ('" + scenario +
                              "'): it would be overwritten\n");
  EXPECT_EQ(readFile(scenario), scenarioText);
  // Devices are no files to overwrite: several outputs may go to /dev/null.
  EXPECT_EQ(sim({scenario, "-q", "--trace", "/dev/null", "--state", "/dev/null"}).status, 0);
}

// A thread can be chosen only once the run has shown which threads there are: a run without the
// thread says so and ends with status 2.
TEST_F(SimTool, AThreadTheRunNeverHadIsRefused) {
  writeFile(file("x.scn"), "run 100\n");
  const Ran none = sim({file("x.scn").string(), "-q", "--thread", "2"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "lumaset-sim: --thread 2: the run had no script thread 2\n");
  const Ran main = sim({file("x.scn").string(), "--thread", "1"});
  EXPECT_EQ(main.status, 0) << main.err;
  EXPECT_NE(main.out.find("thread 1   nameThread(\"MAIN\")"), std::string::npos);
}

// The READ ME's first session plays as a take to its end; a take whose step does not happen ends
// the run with status 1 and the step's line.
TEST_F(SimTool, PlaysATakeToItsEndAndSaysWhereOneStopped) {
  const Ran played = sim({LUMASET_FIRST_SESSION, "-q"});
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_NE(played.out.find("take               done\n"), std::string::npos) << played.out;
  const Ran stopped = sim({"-", "-q"}, "at 0 take\nchord INSERT 1 within 500\nrun 5000\n");
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.err, "standard input:2: chord INSERT 1 timed out after 500 ms; no menu was open, and the stage "
                         "had done nothing yet\n");
  EXPECT_NE(stopped.out.find("virtual time run   00:00.500"), std::string::npos) << stopped.out;
  EXPECT_NE(stopped.out.find("take               stopped: standard input:2: chord INSERT 1 timed out"), std::string::npos);
}

TEST_F(SimTool, AScenarioFromAClosedStandardInputIsAReadError) {
  const Ran ran = sim({"-"}, "", Streams{true, std::nullopt, false});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "standard input: cannot read it: it is closed\n");
  EXPECT_EQ(ran.out, "");
}

// As the standard tools end when the reader of their output has gone: by SIGPIPE, without a
// word, and every file written so far is whole.
TEST_F(SimTool, AClosedPipeOnStandardOutputEndsTheRunQuietly) {
  const Ran ran = sim({"--trace", file("trace.jsonl").string()}, "", Streams{false, std::nullopt, true});
  EXPECT_EQ(ran.signal, SIGPIPE);
  EXPECT_EQ(ran.err, "");
  const std::string trace = readFile(file("trace.jsonl"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

TEST_F(SimTool, AFullStandardOutputIsAnError) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-q"}, {}, {"--version"}, {"--help"}}) {
    const Ran ran = sim(args, "", Streams{false, "/dev/full", false});
    EXPECT_EQ(ran.status, 1) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(ran.err, "standard output: No space left on device\n") << (args.empty() ? "" : args[0]);
  }
}

TEST_F(SimTool, AWriteThatFailsEndsTheRunWithStatus1AndNamesTheFile) {
  const Ran ran = sim({"--trace", "/dev/full", "-q"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "/dev/full: No space left on device\n");
  EXPECT_NE(ran.out.find("output failed      /dev/full: No space left on device"), std::string::npos) << ran.out;
}

TEST_F(SimTool, AScenarioThatIsNoReadableFileSaysWhy) {
  fs::create_directories(file("folder.scn"));
  EXPECT_EQ(sim({file("folder.scn").string()}).err, file("folder.scn").string() + ": cannot read the file: it is a directory\n");
  EXPECT_EQ(sim({file("missing.scn").string()}).err, file("missing.scn").string() + ": cannot read the file: it does not exist\n");
  EXPECT_EQ(sim({file("missing.scn").string()}).status, 2);
}

TEST_F(SimTool, EveryFaultOfAScenarioIsReportedAndNothingRuns) {
  const Ran ran = sim({"-"}, "at 10 down SHIFT SPCE\nat 5 up A\nat 20 press \x1b[2J for 5\nrun 30\n");
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err,
            "standard input:1: unknown key name 'SHIFT': the stage reads the left and the right key apart, so name "
            "LSHIFT or RSHIFT\n"
            "standard input:1: unknown key name 'SPCE' (did you mean SPACE?)\n"
            "standard input:2: time 5 is before the time before it, 10\n"
            "standard input:3: unknown key name '\\x1B[2J' (see --help for the key names)\n");
  EXPECT_EQ(ran.out, "");
}

// ---- cost --------------------------------------------------------------------------------------

// The built-in demo, its events before endMs kept, running to endMs.
std::string demoRunningTo(std::uint64_t endMs) {
  std::istringstream demo(readFile(kDemo));
  std::string text;
  for (std::string line; std::getline(demo, line);) {
    if (line.starts_with("run ")) continue;
    if (line.starts_with("at ") && std::stoull(line.substr(3)) >= endMs) continue;
    text += line + "\n";
  }
  return text + "run " + std::to_string(endMs) + "\n";
}

// The trace and the timeline go out as the run goes; a long run keeps no more than a short one.
TEST_F(SimTool, ATenHourRunNeedsAboutTheMemoryOfAMinute) {
  constexpr long kBoundKb = 2048;
  writeFile(file("minute.scn"), demoRunningTo(60'000));
  writeFile(file("ten_hours.scn"), demoRunningTo(36'000'000));
  const Ran minute = sim({file("minute.scn").string(), "--trace", "/dev/null", "--keys"});
  const Ran hours = sim({file("ten_hours.scn").string(), "--trace", "/dev/null", "--keys"});
  ASSERT_EQ(minute.status, 0) << minute.err;
  ASSERT_EQ(hours.status, 0) << hours.err;
  EXPECT_NE(hours.out.find("virtual time run   600:00.000"), std::string::npos);
  EXPECT_LE(hours.peakKb, minute.peakKb + kBoundKb) << "a minute: " << minute.peakKb << " KiB, ten hours: " << hours.peakKb;
}

// Every fresh start begins a run like the one before it: twice the fresh starts issue exactly
// twice the commands, in the same memory. (The real time they take is the benchmarks' figure;
// the work of each run, steps and records included, is counted in tests/faults_test.cpp.)
TEST_F(SimTool, FreshStartsCostWorkInProportionToTheirNumber) {
  auto resets = [](int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "at " + std::to_string(i * 1000) + " reset\n";
    return text + "run " + std::to_string((count + 1) * 1000) + "\n";
  };
  auto commands = [](const Ran& ran) {
    const std::size_t at = ran.out.find("commands executed");
    return at == std::string::npos ? 0ull : std::stoull(ran.out.substr(at + 17));
  };
  writeFile(file("1000.scn"), resets(1000));
  writeFile(file("2000.scn"), resets(2000));
  const Ran thousand = sim({file("1000.scn").string(), "-q", "--trace", "/dev/null"});
  const Ran twoThousand = sim({file("2000.scn").string(), "-q", "--trace", "/dev/null"});
  ASSERT_EQ(thousand.status, 0) << thousand.err;
  ASSERT_EQ(twoThousand.status, 0) << twoThousand.err;
  // 1001 runs, then 2001, each a second long.
  ASSERT_GT(commands(thousand), 0u) << thousand.out;
  EXPECT_EQ(commands(thousand) % 1001, 0u) << thousand.out;
  EXPECT_EQ(commands(twoThousand), commands(thousand) / 1001 * 2001) << thousand.out << twoThousand.out;
  EXPECT_LE(twoThousand.peakKb, thousand.peakKb + 2048);
}

// ---- the map, drawn to pixels ------------------------------------------------------------------

struct Image {
  std::size_t width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> pixels;
  std::array<int, 3> at(double x, double y) const {
    if (x < 0 || y < 0 || x >= double(width) || y >= double(height)) return {-1000, -1000, -1000};
    const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * channels;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit RGB or RGBA PNG without interlacing, as rsvg-convert writes them.
std::optional<Image> readPng(const std::string& png) {
  Image image;
  std::string compressed;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = bigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      image.width = bigEndian(png, at + 8);
      image.height = bigEndian(png, at + 12);
      if (png[at + 16] != 8 || (png[at + 17] != 2 && png[at + 17] != 6) || png[at + 20] != 0) return std::nullopt;
      image.channels = png[at + 17] == 2 ? 3 : 4;
    }
    if (type == "IDAT") compressed += png.substr(at + 8, length);
    at += 12 + length;
  }
  const std::size_t stride = image.width * image.channels, step = image.channels;
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t>& out = image.pixels;
  out.resize(stride * image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    for (std::size_t x = 0; x < stride; ++x) {
      const int value = raw[y * (stride + 1) + 1 + x];
      const int left = x >= step ? out[y * stride + x - step] : 0;
      const int up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const int upLeft = x >= step && y > 0 ? out[(y - 1) * stride + x - step] : 0;
      const int predicted = filter == 1 ? left : filter == 2 ? up : filter == 3 ? (left + up) / 2 : filter == 4 ? paeth(left, up, upLeft) : 0;
      out[y * stride + x] = static_cast<std::uint8_t>(value + predicted);
    }
  }
  return image;
}

double attribute(const std::string& svg, const std::string& name) {
  const std::size_t at = svg.find(name + "=\"");
  if (at == std::string::npos) return NAN;
  return std::stod(svg.substr(at + name.size() + 2));
}

bool near(std::array<int, 3> colour, std::array<int, 3> wanted) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(colour[i] - wanted[i]) > 24) return false;
  return true;
}

// At 80 s the demo has cast group 1 and chosen car 1 through the stage's menus, and placed the
// dummy where the player stands: the picture shows each car's mark and the player's where the
// state puts them, and labels the stage's slots.
TEST_F(SimTool, TheMapShowsACreatedCarWhereTheStateSaysItStands) {
  writeFile(file("demo.scn"), demoRunningTo(80'000));
  const Ran ran = sim({file("demo.scn").string(), "-q", "--map", file("map.svg").string(), "--state", file("state.json").string()});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string svg = readFile(file("map.svg"));
  const auto state = nlohmann::json::parse(readFile(file("state.json")));
  ASSERT_EQ(std::system(("rsvg-convert -o '" + file("map.png").string() + "' '" + file("map.svg").string() + "'").c_str()), 0)
      << "rsvg-convert (Debian: librsvg2-bin) is needed";
  const auto image = readPng(readFile(file("map.png")));
  ASSERT_TRUE(image);
  const double originX = attribute(svg, "data-origin-x"), originY = attribute(svg, "data-origin-y"), scale = attribute(svg, "data-scale");
  // Whether the colour stands within two pixels of the world point: a label's letters may cross
  // the very pixel of a mark.
  auto shownAt = [&](double x, double y, std::array<int, 3> colour) {
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy)
        if (near(image->at(originX + x * scale + dx, originY - y * scale + dy), colour)) return true;
    return false;
  };
  auto shown = [&](const nlohmann::json& p, std::array<int, 3> colour) {
    return shownAt(p["x"].get<double>(), p["y"].get<double>(), colour);
  };
  const std::array<int, 3> carRed{0xd6, 0x20, 0x20}, playerBlue{0x1f, 0x5f, 0xd1};
  // The map opens on what the scene uses: a car parked far away lies outside it.
  auto inPlot = [&](const nlohmann::json& p) {
    const double x = originX + p["x"].get<double>() * scale, y = originY - p["y"].get<double>() * scale;
    return x >= 20 && x <= 780 && y >= 20 && y <= 780;
  };
  std::vector<nlohmann::json> carsInPlot;
  for (const auto& car : state["cars"]) {
    if (!inPlot(car["position"])) continue;
    carsInPlot.push_back(car);
    EXPECT_TRUE(shown(car["position"], carRed)) << car.dump();
  }
  ASSERT_GE(carsInPlot.size(), 2u);
  EXPECT_TRUE(shown(state["player"]["position"], playerBlue));
  // Elsewhere the ground shows: half way between the first two cars stands nothing.
  const auto& a = carsInPlot[0]["position"];
  const auto& b = carsInPlot[1]["position"];
  EXPECT_FALSE(shownAt((a["x"].get<double>() + b["x"].get<double>()) / 2, (a["y"].get<double>() + b["y"].get<double>()) / 2, carRed));
  for (const char* label : {">car 1 (#", ">group 1 ped 1 (#", ">the dummy (#", ">the player<", ">car #"}) EXPECT_NE(svg.find(label), std::string::npos) << label;
}

}  // namespace

// ---- the timeline ---------------------------------------------------------------------------

namespace {

std::vector<std::string> timelineLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out.substr(0, out.find("== summary\n")));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t summaryCount(const std::string& out, const std::string& name) {
  const std::size_t at = out.find("\n" + name);
  return at == std::string::npos ? 0 : std::stoul(out.substr(at + 1 + name.size()));
}

// The timeline's columns: "mm:ss.mmm", two spaces, who acted in 11 columns, what.
constexpr std::size_t kWhatColumn = 22;

bool isCommandLine(const std::string& line) {
  if (line.size() <= kWhatColumn || line[2] != ':' || line[5] != '.') return false;
  const std::string who = line.substr(11, 11);
  if (!who.starts_with("thread ") && !who.starts_with("host ")) return false;
  const std::size_t open = line.find('(', kWhatColumn);
  if (open == std::string::npos || open == kWhatColumn || !std::isalpha(static_cast<unsigned char>(line[kWhatColumn])))
    return false;
  return std::all_of(line.begin() + kWhatColumn, line.begin() + static_cast<std::ptrdiff_t>(open),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// An idle pass of the stage thread: its minute and second, its number and whether it says the
// settings it made again; nullopt for any other line.
struct IdlePass {
  int second;
  unsigned number;
  bool settingsAgain;
};

std::optional<IdlePass> idlePass(const std::string& line) {
  const std::string who = "  thread 2   pass ", idle = ": no chord acted; 45 door spots, none counted";
  if (line.size() < 9 || line.compare(9, who.size(), who) != 0) return std::nullopt;
  const std::size_t digits = 9 + who.size(), colon = line.find(':', digits);
  if (colon == std::string::npos || colon == digits || line.compare(colon, idle.size(), idle) != 0) return std::nullopt;
  const std::string rest = line.substr(colon + idle.size());
  const bool again = rest.starts_with("; ") && (rest.ends_with(" setting made again") || rest.ends_with(" settings made again"));
  if (!rest.empty() && !again) return std::nullopt;
  return IdlePass{std::stoi(line.substr(0, 2)) * 60 + std::stoi(line.substr(3, 2)),
                  static_cast<unsigned>(std::stoul(line.substr(digits, colon - digits))), again};
}

}  // namespace

// The demo told as a newcomer reads it: each idle pass of the stage's main loop one line, the
// door spots that did not count one line, every text on screen marked; --all gives every command.
TEST_F(SimTool, TheDemoTimelineIsAShortStoryAndAllGivesEveryCommand) {
  const Ran folded = sim({});
  const Ran all = sim({"--all"});
  ASSERT_EQ(folded.status, 0) << folded.err;
  ASSERT_EQ(all.status, 0) << all.err;
  const std::vector<std::string> story = timelineLines(folded.out);
  EXPECT_LT(story.size(), 1500u);

  std::vector<unsigned> idlePasses;
  std::size_t marked = 0, frozenIdle = 0, generators = 0;
  for (const std::string& line : story) {
    if (const std::optional<IdlePass> pass = idlePass(line)) {
      idlePasses.push_back(pass->number);
      // From 01:20 on time is frozen: every pass sets the clock and the weather again, and says so.
      if (pass->second >= 80) {
        ++frozenIdle;
        EXPECT_TRUE(pass->settingsAgain) << line;
      }
    }
    if (line.find("createCarGenerator(") != std::string::npos) ++generators;
    if (line.find("SCREEN ") != std::string::npos) {
      EXPECT_NE(line.find("   >> SCREEN "), std::string::npos) << line;
      ++marked;
    }
    // A spot test that did not count never stands alone.
    EXPECT_FALSE(line.find("isNearPoint00F5(") != std::string::npos && line.ends_with("-> no")) << line;
    EXPECT_FALSE(line.find("isInArea02B3(") != std::string::npos && line.ends_with("-> no")) << line;
  }
  EXPECT_EQ(marked, summaryCount(folded.out, "texts shown"));
  EXPECT_EQ(marked, 25u);
  EXPECT_GE(frozenIdle, 5u);
  // The world setup's 175 parked-car generators, laid down in one step, fold into one block.
  EXPECT_EQ(generators, 1u);
  ASSERT_GE(idlePasses.size(), 20u);
  EXPECT_EQ(idlePasses.front(), 1u);
  EXPECT_TRUE(std::is_sorted(idlePasses.begin(), idlePasses.end()));
  EXPECT_EQ(std::adjacent_find(idlePasses.begin(), idlePasses.end()), idlePasses.end());
  // INSERT+T at 61 s acts in a pass of its own: its text, then the doors tested, none counted.
  const std::string chordPass = "01:00.900  thread 2   pass 3: wait(250)\n";
  const std::size_t at = folded.out.find(chordPass);
  ASSERT_NE(at, std::string::npos) << folded.out;
  const std::size_t text = folded.out.find("   >> SCREEN message: Lumaset Text is now *ON*. Hi there!", at);
  const std::size_t doors = folded.out.find("01:01.560  thread 2   45 door spots, none counted\n", at);
  EXPECT_LT(text, doors);
  EXPECT_NE(folded.out.find("01:01.560  thread 2   pass 4: no chord acted; 45 door spots, none counted\n", at), std::string::npos);

  const std::vector<std::string> every = timelineLines(all.out);
  const auto commands = static_cast<std::size_t>(std::count_if(every.begin(), every.end(), isCommandLine));
  EXPECT_EQ(commands, summaryCount(all.out, "commands executed"));
  EXPECT_EQ(all.out.find("           ... "), std::string::npos);
  EXPECT_EQ(all.out.find(" pass "), std::string::npos);
  EXPECT_EQ(all.out.find(">> SCREEN"), std::string::npos);
  // What the story shows of a command stands in --all as it came.
  for (const std::string& line : story) {
    if (isCommandLine(line)) {
      EXPECT_NE(all.out.find(line + "\n"), std::string::npos) << line;
    }
  }
}

// A stage left idle for ten minutes or for twenty tells the same story: its passes stay folded.
TEST_F(SimTool, AnIdleStageStaysFoldedHoweverLongItRuns) {
  writeFile(file("ten.scn"), demoRunningTo(600'000));
  writeFile(file("twenty.scn"), demoRunningTo(1'200'000));
  const Ran ten = sim({file("ten.scn").string()});
  const Ran twenty = sim({file("twenty.scn").string()});
  ASSERT_EQ(ten.status, 0) << ten.err;
  ASSERT_EQ(twenty.status, 0) << twenty.err;
  // Only the pass the run's end cuts short may show a line more.
  EXPECT_LE(timelineLines(twenty.out).size(), timelineLines(ten.out).size() + 2);
  // The last idle passes fold into one note that names the pass they reach.
  const std::string& text = twenty.out;
  unsigned longest = 0;
  for (std::size_t at = text.find(" times (to pass "); at != std::string::npos; at = text.find(" times (to pass ", at + 1)) {
    const std::size_t again = text.rfind(" again ", at);
    if (again != std::string::npos) longest = std::max(longest, static_cast<unsigned>(std::stoul(text.substr(again + 7))));
  }
  // Twenty minutes of passes of about 660 ms, less the demo's first minute and a half.
  EXPECT_GT(longest, 1600u) << twenty.out.substr(twenty.out.size() - std::min<std::size_t>(twenty.out.size(), 3000));
}
