// Cost of calling a native function of two numbers from a Lua loop, one
// million calls per iteration: through the trampoline (closure with the
// function's address as upvalue, and the direct form) and through a
// hand-written lua_CFunction doing the same work and the same checks. The
// run ends with the ratios of the trampoline's cost to the hand-written one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "luaglue/function_.hpp"
#include "luaglue/state.hpp"

namespace {

using luaglue::LuaState;

double add(double a, double b) { return a + b; }

// The same work by hand: exactly two arguments, both numbers, one result.
int handAdd(lua_State* L) {
    if (lua_gettop(L) != 2) return luaL_error(L, "Expected exactly 2 args, but was given %d.", lua_gettop(L));
    if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER) return luaL_error(L, "number expected");
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 1;
}

// A Lua function of the same work, and an empty loop: the floor under every
// figure.
constexpr const char* luaAdd = "function luaAdd(a, b) return a + b end";

constexpr int calls = 1000000;

void runLoop(benchmark::State& st, const char* function) {
    LuaState lua(nullptr);
    lua.globalTable().set("upvalueAdd", &add);
    lua.registerFunction("directAdd", luaglue::luaFunction<&add>);
    lua.registerFunction("handAdd", &handAdd);
    lua.doString(luaAdd);
    const std::string code = std::string("local f = ") + function +
                             " local s = 0 for i = 1, " + std::to_string(calls) +
                             (function[0] == '\0' ? " do s = s + i end return s"
                                                  : " do s = f(s, 1) end return s");
    lua.loadString(function[0] == '\0' ? code.substr(std::string("local f = ").size()) : code);
    const luaglue::LuaFunc chunk = luaglue::LuaFunc::makeRef(&lua);
    for (auto _ : st) {
        chunk.push();
        if (lua.pcall(0, 1) != luaglue::LuaStatus::ok) {
            st.SkipWithError(lua.get<std::string>(-1).c_str());
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(lua.handle(), -1));
        lua.pop(1);
    }
    st.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_Trampoline(benchmark::State& st) { runLoop(st, "upvalueAdd"); }
void BM_TrampolineDirect(benchmark::State& st) { runLoop(st, "directAdd"); }
void BM_HandWritten(benchmark::State& st) { runLoop(st, "handAdd"); }
void BM_LuaFunction(benchmark::State& st) { runLoop(st, "luaAdd"); }
void BM_EmptyLoop(benchmark::State& st) { runLoop(st, ""); }

BENCHMARK(BM_HandWritten)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Trampoline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TrampolineDirect)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LuaFunction)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EmptyLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each benchmark's CPU time per iteration for the ratios (CPU time:
// the machines running this are shared, and wall time counts the waits).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of repetitions when there are some, else the one run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                seconds_[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        const auto at = [&](const char* name) {
            const auto it = seconds_.find(name);
            return it == seconds_.end() ? 0.0 : it->second;
        };
        const double hand = at("BM_HandWritten");
        const double loop = at("BM_EmptyLoop");
        if (hand <= 0.0) return;
        for (const char* name : {"BM_Trampoline", "BM_TrampolineDirect"}) {
            const double t = at(name);
            if (t <= 0.0) continue;
            std::printf("%s / BM_HandWritten (CPU time): %.3f (target <= 1.5); net of the empty loop: %.3f\n", name, t / hand,
                        hand > loop ? (t - loop) / (hand - loop) : 0.0);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    // Repetitions in random order and their medians by default: the loops are
    // short and a shared machine is noisy. Flags given on the command line
    // come later and win.
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true"};
    for (std::string& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
