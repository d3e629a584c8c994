// The two data-entry forms: soil and test data (record 3) and the four time
// periods (record 5).
#include "percola/app/app.h"
#include "platform/platform.h"

namespace percola::app {

namespace {

const std::string_view kContinue = "F3 Para continuar";
const std::string_view kCancel = "ESC Para cancelar";
const std::string_view kFirstPrompt = "Indique los siguientes datos:";
const std::string_view kSecondPrompt = "Indique los datos para cada diferencial de tiempo";

// Both forms offer the same help pages on F1, records 1 to 3 of the screen file.
constexpr int kHelpFirst = 1, kHelpLast = 3;

// The defaults are the inputs' own initial values. The first form's leave
// the periods alone: the second form sets those.
void setFirstFormDefaults(percola::SolverInputs& in) {
  percola::SolverInputs defaults;
  defaults.periodStep = in.periodStep;
  defaults.periodMinutes = in.periodMinutes;
  in = defaults;
}

void setSecondFormDefaults(percola::SolverInputs& in) {
  const percola::SolverInputs defaults;
  in.periodStep = defaults.periodStep;
  in.periodMinutes = defaults.periodMinutes;
}

forms::FieldVars firstFormVars(percola::SolverInputs& in) {
  using forms::var;
  // Position is the only link between variable and field: entry 0 goes with field 1 of record 3,
  // and so on. The transfer checks kinds, not meaning, so two reals swapped here would go
  // unnoticed.
  return {var(in.thetaInitial), var(in.thetaSat),          var(in.thetaRes),
          var(in.condSat),      var(in.headScale),         var(in.shapeN),
          var(in.spacingX),     var(in.spacingZ),          var(in.weightBelowPit),
          var(in.weightBelowSide), var(in.weightBesideWater), var(in.weightBesideDry),
          var(in.pondDepth)};
}

forms::FieldVars secondFormVars(percola::SolverInputs& in) {
  using forms::var;
  forms::FieldVars v{};
  // Each period fills two neighbouring fields, the step first and then the minutes: k = 1 sets
  // entries 2 and 3, which are fields 3 and 4.
  for (int k = 0; k < 4; ++k) {
    v[2 * k] = var(in.periodStep[k]);
    v[2 * k + 1] = var(in.periodMinutes[k]);
  }
  return v;
}

// Must follow showScreen, because these texts are laid over the record. They survive a visit to
// the help pages, since editForm puts the whole page back.
void writeFormTexts(App& a, std::string_view prompt, int promptCol) {
  writeAt(a, kTitle, 2, 6, kAttrTitle);
  writeAt(a, kContinue, 24, 8, kAttrLabel);
  writeAt(a, kCancel, 24, 57, kAttrLabel);
  writeAt(a, prompt, 4, promptCol, kAttrLabel);
}

// Edits the form on display; Esc ends the program there and then, the form
// left on the screen (written out again once the terminal is given back).
void editOrQuit(App& a) {
  const forms::KeySet endKeys =
      forms::keySet({forms::keyMember(pc::key::Esc), forms::keyMember(pc::key::F3)});
  forms::editForm(a.unit, endKeys, kHelpFirst, kHelpLast, a.screenFile, a.formKey);
  if (a.formKey == pc::chr::Esc) pc::exitProgram(0, pc::pageText());
}

}  // namespace

void enterData(App& a) {
  percola::SolverInputs& in = a.solver.inputs;

  forms::showScreen(a.unit, 3, a.screenFile);
  setFirstFormDefaults(in);
  writeFormTexts(a, kFirstPrompt, 24);
  // The list holds pointers into solver.inputs, so one list serves both the transfer to the screen
  // and the one back.
  const forms::FieldVars first = firstFormVars(in);
  forms::putFields(a.unit, first, a.transferResult);
  editOrQuit(a);
  // The fields are read from the page on display, so this has to happen before the next showScreen
  // replaces the form.
  forms::getFields(a.unit, first, a.transferResult);

  forms::showScreen(a.unit, 5, a.screenFile);
  writeFormTexts(a, kSecondPrompt, 15);
  setSecondFormDefaults(in);
  const forms::FieldVars second = secondFormVars(in);
  forms::putFields(a.unit, second, a.transferResult);
  editOrQuit(a);
  forms::getFields(a.unit, second, a.transferResult);
}

}  // namespace percola::app
