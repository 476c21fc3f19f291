// The check's report: one line per thing looked at, grouped by step, and the
// verdict, which names the first step that stops Lumatide. Each line goes out
// as soon as it is known, so an engine that crashes the check leaves the
// lines before it on the screen and in the file.
#pragma once

#include <cstdio>
#include <string>

enum class Verdict {
  kWillDraw,   // listed, and the engine draws
  kNotListed,  // the player does not list Lumatide
  kBlackPane,  // listed, but the pane stays black
};

class CheckReport {
 public:
  // file may be null; the report does not own it.
  explicit CheckReport(std::FILE* file) : mFile(file) {}
  CheckReport(const CheckReport&) = delete;
  CheckReport& operator=(const CheckReport&) = delete;

  void Text(const std::string& text);
  void Step(int number, const std::string& title);
  // What was looked at, what was found there, and what that means.
  void Line(const std::string& lookedAt, const std::string& found, const std::string& meaning = {});
  // Records the first stop only; later steps still report their findings.
  void Stop(Verdict verdict, const std::string& reason, const std::string& remedy);
  bool Stopped() const { return mVerdict != Verdict::kWillDraw; }
  // Writes the verdict; 0 when Lumatide will draw, 1 otherwise.
  int Finish(const char* playerName);

 private:
  std::FILE* mFile;
  int mStep = 0;
  Verdict mVerdict = Verdict::kWillDraw;
  int mStopStep = 0;
  std::string mReason;
  std::string mRemedy;
};
