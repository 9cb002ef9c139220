/*
 * Turns loosely typed Python arguments into C++ numbers, lists and rules, or throws an exception
 * whose text says what would have been accepted. The list readers decide whether they hold one
 * value or a sequence, then pass items to the single-value readers under a name such as
 * mutation[1], so the range checks live in one place. KindOf and Shown describe the refused value.
 * ReadKnobs picks a reader by the knob's name and fills a run's configuration. The readers call
 * into Python and so need the interpreter's lock.
 */
#include "Args.h"

#include "Echo.h"
#include "Flitters.h"
#include "Suggest.h"

#include <Python.h>

#include <algorithm>

namespace py = pybind11;

namespace PyFlitters {

namespace {

    std::string Accepts(const std::string& name, std::int64_t low, std::int64_t high)
    {
        return name + " takes a whole number from " + std::to_string(low) + " to "
            + std::to_string(high);
    }

} // namespace

std::string KindOf(py::handle value)
{
    return py::str(py::type::handle_of(value).attr("__name__"));
}

// A numpy bool is not a subclass of Python's, so PyBool_Check misses it. Going by the type's
// module and name finds it without importing numpy; the name depends on the numpy release.
bool IsBool(py::handle value)
{
    if (PyBool_Check(value.ptr()))
        return true;
    const py::handle type = py::type::handle_of(value);
    const std::string module = py::str(type.attr("__module__"));
    const std::string name = KindOf(value);
    return module == "numpy" && (name == "bool_" || name == "bool");
}

int ArrayDimensions(py::handle value)
{
    const py::handle type = py::type::handle_of(value);
    // The module must be exactly "numpy", so another library's array type gives -1 even if it has
    // an ndim.
    if (std::string(py::str(type.attr("__module__"))) != "numpy" || !py::hasattr(value, "ndim"))
        return -1;
    return value.attr("ndim").cast<int>();
}

std::string UnexpectedKeyword(const std::string& function, const std::string& keyword,
    const std::vector<std::string>& accepted)
{
    // The views keep accepted's order, so the index that ClosestName returns fits accepted too.
    const std::vector<std::string_view> names(accepted.begin(), accepted.end());
    const auto close = Engine::ClosestName(keyword, names);
    std::string text = function + "() got an unexpected keyword argument '" + keyword + "'";
    if (close)
        text += " (did you mean '" + accepted[*close] + "'?)";
    text += "; it takes";
    for (std::size_t i = 0; i < accepted.size(); ++i)
        text += (i == 0 ? " " : ", ") + accepted[i];
    return text;
}

void CheckKeywords(
    const std::string& function, const py::kwargs& kwargs, const std::vector<std::string>& accepted)
{
    for (const auto& item : kwargs) {
        const std::string key = py::str(item.first);
        if (std::find(accepted.begin(), accepted.end(), key) == accepted.end())
            throw py::type_error(UnexpectedKeyword(function, key, accepted));
    }
}

std::string Shown(py::handle value)
{
    // One line: a numpy array's repr spreads over several.
    std::string text;
    // Runs of blanks become one space and leading ones are dropped: "[[1 2]\n [3 4]]" becomes "[[1
    // 2] [3 4]]".
    for (const char c : std::string(py::repr(value))) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (!space)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    return Engine::Echoed(text);
}

void CheckGarden(
    std::int32_t width, std::int32_t height, std::int32_t flitters, std::int32_t food, bool named)
{
    // A negative count would become a huge one in these casts, so callers must have ruled it out.
    const std::int64_t needed = Flitters::MinFieldCells(
        static_cast<std::size_t>(flitters), static_cast<std::size_t>(food));
    // Widening one side first makes the product 64-bit: 100000 x 100000 is 10000000000, too large
    // for std::int32_t.
    if (std::int64_t { width } * height >= needed)
        return;
    throw py::value_error("width and height give a garden of " + std::to_string(width) + " x "
        + std::to_string(height) + " cells; it needs at least " + std::to_string(needed) + " cells"
        + (named ? " for "
                    + Flitters::CountsText(static_cast<std::uint64_t>(flitters),
                        static_cast<std::uint64_t>(food))
                 : std::string()));
}

void WarnIfCrowded(
    std::int64_t width, std::int64_t height, std::uint64_t flitters, std::uint64_t food)
{
    const std::string note = Flitters::CrowdedGardenNote(width, height, flitters, food);
    // A non-zero result means the warning filters turned the warning into an exception, which is
    // already set and must be thrown on.
    if (!note.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, note.c_str(), 1) != 0)
        throw py::error_already_set();
}

std::int64_t WholeNumber(
    py::handle value, const std::string& name, std::int64_t low, std::int64_t high)
{
    const auto refuse = [&] {
        return py::type_error(
            Accepts(name, low, high) + ", not " + KindOf(value) + " " + Shown(value));
    };
    // Python's bool is a kind of int with __index__, so without the first test True would be read
    // as 1.
    if (IsBool(value) || !PyIndex_Check(value.ptr()))
        throw refuse();
    // A numpy array of more than one number, or of reals, has __index__ but refuses it.
    const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!whole) {
        // An error other than TypeError, raised inside an object's own __index__, goes on to the
        // caller unchanged. A TypeError is cleared first, because refuse calls Python for the repr
        // and must not do so with an exception pending.
        if (!PyErr_ExceptionMatches(PyExc_TypeError))
            throw py::error_already_set();
        PyErr_Clear();
        throw refuse();
    }
    int overflow = 0;
    // An int too large for long long raises nothing: it sets overflow to 1 or -1 and returns -1.
    // So -1 may be a real value, an overflow or an error.
    const long long v = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred())
        throw py::error_already_set();
    // Overflow needs its own test, since for 2 ** 70 v is -1, which could lie within low to high.
    if (overflow != 0 || v < low || v > high)
        throw py::value_error(Accepts(name, low, high) + ", not " + Shown(whole));
    return v;
}

std::vector<std::int32_t> WholeNumbers(
    py::handle value, const std::string& name, Flitters::TRange range)
{
    const std::int32_t low = range.Low, high = range.High;
    const std::string accepts = Accepts(name, low, high) + ", a sequence or a range of them";
    std::vector<std::int32_t> values;
    const int dimensions = ArrayDimensions(value);
    // The ndarray type has __index__ whatever its shape, so arrays are sorted by dimensions and
    // other values by PyIndex_Check. A numpy scalar has 0 dimensions and is left to WholeNumber to
    // judge.
    if (dimensions == 0 || (dimensions < 0 && PyIndex_Check(value.ptr()) && !IsBool(value))) {
        values.push_back(static_cast<std::int32_t>(WholeNumber(value, name, low, high)));
        return values;
    }
    if (dimensions > 1)
        throw py::type_error(accepts + ", not a " + std::to_string(dimensions) + "-dimensional "
            + KindOf(value) + " " + Shown(value));
    // Text and bytes are sequences too: unchecked, b"ab" would be read as 97 and 98.
    if (IsBool(value) || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())
        || PyByteArray_Check(value.ptr()) || !PySequence_Check(value.ptr()))
        throw py::type_error(accepts + ", not " + KindOf(value) + " " + Shown(value));
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    const std::size_t count = items.size();
    if (count == 0)
        throw py::value_error(accepts + ", not an empty " + KindOf(value));
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const py::object item = items[i];
        // Checked ahead of WholeNumber so that the message gives the forms the whole argument
        // takes as well as the item's place.
        if (IsBool(item) || !PyIndex_Check(item.ptr()))
            throw py::type_error(accepts + "; item " + std::to_string(i) + " is " + KindOf(item)
                + " " + Shown(item));
        values.push_back(static_cast<std::int32_t>(
            WholeNumber(item, name + "[" + std::to_string(i) + "]", low, high)));
    }
    return values;
}

namespace {

    std::string RealText(double v)
    {
        // Six decimals are written, then trimmed: 0.5 goes from "0.500000" to "0.5", and 100 from
        // "100.000000" to "100." and then "100".
        std::string text = std::to_string(v);
        while (text.size() > 1 && text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
        return text;
    }

    // Items of a value that may be one item or a sequence of them (not a str or bytes).
    template <typename One> auto OneOrMany(py::handle value, const std::string& accepts, One one)
    {
        std::vector<decltype(one(value, std::string()))> values;
        // A str goes to one whole, so "symmetric" is not split into letters. A lone value gets an
        // empty place, items get "[0]", "[1]" and so on.
        if (!PySequence_Check(value.ptr()) || PyUnicode_Check(value.ptr())
            || PyBytes_Check(value.ptr())) {
            values.push_back(one(value, std::string()));
            return values;
        }
        const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
        if (items.empty())
            throw py::value_error(accepts + ", not an empty " + KindOf(value));
        for (std::size_t i = 0; i < items.size(); ++i)
            values.push_back(one(items[i], "[" + std::to_string(i) + "]"));
        return values;
    }

} // namespace

double RealNumber(py::handle value, const std::string& name, double low, double high)
{
    const std::string accepts
        = name + " takes a number from " + RealText(low) + " to " + RealText(high);
    if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr())))
        throw py::type_error(accepts + ", not " + KindOf(value) + " " + Shown(value));
    const double v = py::cast<double>(value);
    // Negated so that NaN, for which both comparisons are false, is refused too.
    if (!(v >= low && v <= high))
        throw py::value_error(accepts + ", not " + Shown(value));
    // Adding 0.0 turns -0.0 into 0.0.
    return v + 0.0;
}

std::vector<double> RealNumbers(py::handle value, const std::string& name, double low, double high)
{
    return OneOrMany(value, name + " takes a number from " + RealText(low) + " to "
            + RealText(high) + " or a sequence of them",
        [&](py::handle item, const std::string& at) {
            return RealNumber(item, name + at, low, high);
        });
}

Flitters::TContestRule ContestRuleArg(py::handle value, const std::string& name)
{
    Flitters::TContestRule rule {};
    // The str test guards the cast. A wrong kind of value gives a ValueError here, not a
    // TypeError.
    if (!PyUnicode_Check(value.ptr()) || !Flitters::ContestRuleOf(value.cast<std::string>(), rule))
        throw py::value_error(name + " takes \"symmetric\" or \"lost-prize\", not " + Shown(value));
    return rule;
}

std::vector<Flitters::TContestRule> ContestRules(py::handle value, const std::string& name)
{
    return OneOrMany(value, name + " takes \"symmetric\", \"lost-prize\" or a sequence of them",
        [&](py::handle item, const std::string& at) { return ContestRuleArg(item, name + at); });
}

void ReadKnobs(const py::dict& knobs, Engine::TRunConfig& config)
{
    // A knob absent from the dict leaves its field of config as it was. When one is refused, the
    // knobs read before it are already stored, so config may be partly filled after a throw.
    for (const auto& [key, value] : knobs) {
        const std::string name = py::str(key);
        if (name == "mutation")
            config.Mutations = RealNumbers(
                value, name, Flitters::MutationRange.Low, Flitters::MutationRange.High);
        else if (name == "health_loss")
            config.HealthLosses = WholeNumbers(value, name, Flitters::HealthLossRange);
        else if (name == "offspring_health")
            config.OffspringHealths = WholeNumbers(value, name, Flitters::OffspringHealthRange);
        else if (name == "food_amount")
            config.FoodAmounts = WholeNumbers(value, name, Flitters::FoodAmountRange);
        else if (name == "contest")
            config.Contests = ContestRules(value, name);
        else
            throw py::type_error("no knob is called " + name);
    }
}

} // namespace PyFlitters
