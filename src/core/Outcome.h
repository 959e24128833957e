#pragma once
// What a per-entry command made of one entry: done, refused (nothing was
// changed) or failed (it was tried and did not get through), with what row
// 1 said about it and the reason a run's summary gives for it.
#include <cstdint>
#include <string>
#include <utility>

enum class OutcomeKind : std::uint8_t { Done, Refused, Failed };

struct Outcome {
  OutcomeKind Kind = OutcomeKind::Done;
  // The row-1 notice about the entry; empty when the command said nothing.
  std::string Notice;
  // Why the entry was refused or failed, in the summary's few words
  // ("exists in the target"); empty on a done one.
  std::string Reason;

  static Outcome Done(std::string notice = {}) { return {OutcomeKind::Done, std::move(notice), {}}; }
  static Outcome Refused(std::string reason, std::string notice = {}) {
    return {OutcomeKind::Refused, std::move(notice), std::move(reason)};
  }
  static Outcome Failed(std::string reason, std::string notice = {}) {
    return {OutcomeKind::Failed, std::move(notice), std::move(reason)};
  }
  bool IsDone() const { return Kind == OutcomeKind::Done; }
};

// Shows the outcome's notice on row 1, where it has one, and hands the
// outcome on: the way a command ends with a word to the sysop, so that the
// action called alone says what it said in the program.
Outcome Notify(Outcome outcome);
