/*
 * Leaves row 1 as it is when the notice is empty.
 */
#include "core/Outcome.h"

#include "core/Notice.h"

Outcome Notify(Outcome outcome) {
  if (!outcome.Notice.empty()) ShowNotice(outcome.Notice);
  return outcome;
}
