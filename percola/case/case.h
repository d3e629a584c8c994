// Case files: the inputs of one run as a TOML file. Reading checks every
// value by the rules of the data-entry forms and reports the file, line,
// column and key of what it refuses; writing gives a commented file that
// reads back as the same inputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <toml++/toml.h>

#include "percola/conservative/conservative.h"
#include "percola/model/model.h"
#include "percola/solver/solver.h"
#include "platform/result.h"

namespace percola::casefile {

// Every reader here refuses input with pc::inputError: the error's place
// names the file, line, column and key of what is refused and why, and its
// message is the whole text ("FILE:LINE:COL: key 'K': reason").

// A case of either scheme: `scheme` says which of the inputs it holds (the
// other keeps its defaults).
struct Case {
  model::Scheme scheme = model::Scheme::Faithful;
  percola::SolverInputs inputs;        // the faithful scheme's
  conservative::Inputs conservative;   // the conservative scheme's
  std::vector<std::string> warnings;  // physicalWarnings of the inputs
};

// readCaseFile's check of a case read from the table of `file`: the inputs'
// checkRunnable as an error at the key's place in the table (line 0 when the
// key takes its default); ok when the case can run.
pc::Result<void> checkRunIn(const Case& c, const toml::table& table, const std::string& file);

// The inputs of the case's scheme.
model::Inputs modelInputs(const Case& c);

// The text of an input file (a case, sweep or fit file, a measured curve) of
// at most limitMiB MiB: far more than any holds, so that a device such as
// /dev/zero is refused instead of read until memory runs out. `what` names
// the kind in the refusal ("larger than 1 MiB, not a case file").
pc::Result<std::string> readInputText(const std::string& path, size_t limitMiB, const std::string& what);

// The most parts a dotted key or a table header ([a.b.c]) may have in any
// of percola's TOML files: far more than they ever need, and far fewer than
// the tens of thousands on which the TOML parser runs out of stack.
inline constexpr int kMaxKeyParts = 64;

// Refuses the first key or table header of more than kMaxKeyParts parts in
// TOML text, found without parsing it; ok when there is none.
pc::Result<void> checkKeyDepth(std::string_view text, const std::string& file);

// Parses TOML text once checkKeyDepth has found nothing; a parse error is
// refused at its file, line and column.
pc::Result<toml::table> parseToml(std::string_view text, const std::string& file);

// Reads and checks a TOML case file; a missing key takes the default. Inputs
// on which the run could only fail (checkRunnable) are refused too.
pc::Result<Case> readCaseFile(const std::string& path);
// The same for a table already parsed; `file` names it in messages.
pc::Result<Case> readCaseTable(const toml::table& table, const std::string& file);

// The inputs' names in case-file order: the 13 scalars, then the arrays
// periodStep and periodMinutes.
const std::vector<std::string>& inputNames();
// The scalar names a sweep or fit may set: the 13 scalars, then
// periodStep1..4 and periodMinutes1..4.
const std::vector<std::string>& scalarInputNames();
// pondDepth and the period elements.
bool isIntegerInput(std::string_view name);
// The unit of a scalar input as the case file's comments give it ("m/s",
// "m3/m3", "min"); empty for a pure number (shapeN, the weights) and for an
// unknown name.
std::string_view inputUnit(std::string_view name);

// Sets one scalar input by name (integers rounded to nearest before the
// range check). The error says why the name or value is refused; a refused
// value leaves `in` unchanged.
pc::Result<void> setInput(percola::SolverInputs& in, std::string_view name, double value);
// The value of one scalar input; NaN for an unknown name.
double getInput(const percola::SolverInputs& in, std::string_view name);

// Done when a run of the faithful scheme on in can give a result; else the
// first input on which it cannot: the run could only end in a run-time error
// (a division by zero, a step count past 16 bits) or the value has no
// physical meaning at all. Those wrong alone come before those wrong
// together, each kind in case-file order. The error is an input error with
// no file: its place's key is the input as a case file names it (periodStep,
// not periodStep2), its reason what is wrong, with the values concerned.
pc::Result<void> checkRunnable(const percola::SolverInputs& in);
// Whether such a refusal holds whatever the other inputs are (a spacing of
// 0), not only together with another (thetaInitial not above thetaRes): the
// error's detail is 1 then, 0 otherwise.
bool refusedAlone(const pc::Error& refused);

// Combinations that run but make no physical sense.
std::vector<std::string> physicalWarnings(const percola::SolverInputs& in);

// A commented TOML case file holding every input; each heading line becomes
// a comment at the top.
std::string caseFileText(const percola::SolverInputs& in, std::string_view heading = {});

// --- the conservative scheme's keys (conservative_case.cpp) ---------------

// The keys of a conservative case in case-file order (scheme first).
const std::vector<std::string>& conservativeKeyNames();
// The keys that belong to the faithful scheme only, and those that belong to
// the conservative one only.
const std::vector<std::string>& faithfulOnlyKeys();
const std::vector<std::string>& conservativeOnlyKeys();

// One texture class: van Genuchten-Mualem parameters of Carsel & Parrish
// (1988), in the scheme's units.
struct Texture {
  std::string_view name;
  double thetaRes, thetaSat;
  double headScale;  // m: -1/alpha
  double shapeN;
  double condSat;    // m/s
};
const std::vector<Texture>& textures();
const Texture* findTexture(std::string_view name);

// Reads a table whose scheme key says "conservative" (the key itself is
// allowed in it). Checks every key's type and range, the soil model's keys,
// the texture's rule and the cross-key rules; the refused key is named.
pc::Result<Case> readConservativeTable(const toml::table& table, const std::string& file);

// The value of every key of conservative inputs in case-file order (scheme
// and texture left out; initialHead only when set), for summaries and
// attributes: a number, a text, or a flag.
struct KeyValue {
  std::string name;
  std::variant<double, std::string, bool> value;
};
std::vector<KeyValue> conservativeKeyValues(const conservative::Inputs& in);

// A commented TOML case file of the conservative scheme holding every key
// with its unit; the alternatives not in use as commented-out lines.
std::string conservativeCaseFileText(const conservative::Inputs& in, std::string_view heading = {});

// The known key closest to a wrong one, or empty when none is close.
std::string closestKey(std::string_view wrong, const std::vector<std::string>& known);

}  // namespace percola::casefile
