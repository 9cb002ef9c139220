// Checking of Python arguments before any work starts: each refusal names the argument and
// what it accepts, as a TypeError (wrong kind of value) or a ValueError (out of range).
#pragma once

#include "Flitters.h"
#include "RunConfig.h"
#include "Settings.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PyFlitters {

// A whole number (a Python int, a numpy integer or 0-dimensional integer array, or anything
// else with __index__, but not a bool) from low to high.
std::int64_t WholeNumber(
    pybind11::handle value, const std::string& name, std::int64_t low, std::int64_t high);

// A whole number, a range or a sequence of them (a list, a tuple, a 1-dimensional numpy
// integer array...), each from low to high, in the order given; never empty.
std::vector<std::int32_t> WholeNumbers(
    pybind11::handle value, const std::string& name, Flitters::TRange range);

// A real (a float or a whole number, not a bool) from low to high.
double RealNumber(pybind11::handle value, const std::string& name, double low, double high);
// A real, or a sequence of them, each from low to high; never empty.
std::vector<double> RealNumbers(
    pybind11::handle value, const std::string& name, double low, double high);
// A contest rule by its name, "symmetric" or "lost-prize"; refused, named, otherwise.
Flitters::TContestRule ContestRuleArg(pybind11::handle value, const std::string& name);
// A contest rule's name, or a sequence of them; never empty.
std::vector<Flitters::TContestRule> ContestRules(pybind11::handle value, const std::string& name);

// The rules' knobs of a run or a sweep, from a dict of the names mutation, health_loss,
// offspring_health, food_amount and contest (each absent: its default), into config.
void ReadKnobs(const pybind11::dict& knobs, Engine::TRunConfig& config);

// Refuses, with a ValueError naming the numbers, a garden of width x height cells too small for
// flitters and food items (a sweep's largest counts), each on a cell of its own and one cell
// free. With named the message names the counts too, as the runner's does when they are given
// (callers name them unless they are the defaults).
void CheckGarden(
    std::int32_t width, std::int32_t height, std::int32_t flitters, std::int32_t food, bool named);

// Says on one line, as a RuntimeWarning, when a garden of width x height cells with these
// counts leaves fewer than 1 % of its cells free (Flitters::CrowdedGardenNote).
void WarnIfCrowded(
    std::int64_t width, std::int64_t height, std::uint64_t flitters, std::uint64_t food);

// The message for a keyword argument that function does not take: the closest accepted name
// where one is close enough, and every accepted name.
std::string UnexpectedKeyword(const std::string& function, const std::string& keyword,
    const std::vector<std::string>& accepted);

// Refuses, with that message as a TypeError, the first keyword of kwargs not accepted.
void CheckKeywords(const std::string& function, const pybind11::kwargs& kwargs,
    const std::vector<std::string>& accepted);

// Text that shows the value in a message: its repr on one line, cut as Engine::Echoed cuts.
std::string Shown(pybind11::handle value);
// The name of the value's type.
std::string KindOf(pybind11::handle value);
// A Python or numpy bool, which is never taken for a number.
bool IsBool(pybind11::handle value);
// The number of dimensions of a numpy array or scalar (0 for a scalar), or -1 for a value
// that is neither.
int ArrayDimensions(pybind11::handle value);

} // namespace PyFlitters
