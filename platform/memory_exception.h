// The framework's out-of-memory exception: raised by the global allocator, caught where the dialog
// framework dispatches a command.
#pragma once

class CMemoryException {};
