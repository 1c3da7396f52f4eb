// Puts a state record back to the values its fields start with. In place:
// the records hold whole tables, so no copy of one is made on the stack.
// References to the record and its fields stay valid.
#pragma once
#include <new>

template <class Record>
void ResetRecord(Record& record) {
  record.~Record();
  ::new (static_cast<void*>(&record)) Record();
}
