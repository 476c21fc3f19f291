/*
 * Writes the report to the console and, when a file was given, to that file too, flushing after
 * each piece. Step remembers the current step number so that Stop can record where the first stop
 * happened. Finish turns the stored verdict into the closing text and the exit code.
 */
#include "check/CheckReport.h"

#include "check/ConsoleText.h"

void CheckReport::Text(const std::string& text) {
  WriteConsoleText(text);
  if (mFile) {
    std::fputs(text.c_str(), mFile);
    std::fflush(mFile);
  }
}

void CheckReport::Step(int number, const std::string& title) {
  mStep = number;
  Text("\n" + std::to_string(number) + ". " + title + "\n");
}

void CheckReport::Line(const std::string& lookedAt, const std::string& found, const std::string& meaning) {
  std::string line = "   " + lookedAt + ": " + found;
  if (!meaning.empty()) line += "\n      " + meaning;
  Text(line + "\n");
}

void CheckReport::Stop(Verdict verdict, const std::string& reason, const std::string& remedy) {
  // Only the first stop counts: once mVerdict leaves kWillDraw, later calls keep the earlier step,
  // reason and remedy.
  if (Stopped()) return;
  mVerdict = verdict;
  mStopStep = mStep;
  mReason = reason;
  mRemedy = remedy;
}

int CheckReport::Finish(const char* playerName) {
  std::string text = "\nVerdict: ";
  switch (mVerdict) {
    case Verdict::kWillDraw:
      text += std::string("Lumatide will show and draw in the ") + playerName + ".\n";
      break;
    case Verdict::kNotListed:
      text += std::string("Lumatide will not be listed in the ") + playerName + " (step " +
              std::to_string(mStopStep) + "): " + mReason + ".\n";
      break;
    case Verdict::kBlackPane:
      text += std::string("Lumatide will be listed in the ") + playerName +
              ", but its pane will stay black (step " + std::to_string(mStopStep) + "): " + mReason + ".\n";
      break;
  }
  if (Stopped()) {
    text += "What to do: " + mRemedy + " See \"When Lumatide does not show\" in the README.\n";
  }
  Text(text);
  return Stopped() ? 1 : 0;
}
