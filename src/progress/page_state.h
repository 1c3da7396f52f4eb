// What lower subsystems read of the current page, through this one narrow
// header of the page layer.
#pragma once
#include <cstdint>

// 1 when the current page had been read before (the page start sets it), 0
// after IPageReset or while no page has started.
int32_t CurrentPageRead();
