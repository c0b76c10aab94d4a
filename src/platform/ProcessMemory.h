#pragma once

namespace tsy
{

// Sets how the process's allocator treats large buffers, before anything is
// allocated: every buffer of 128 KB or more gets pages of its own, which go
// back to the system when it is freed. A sync's answer and a giant note's
// texts pass through many such buffers; glibc otherwise raises that bound
// as they are freed and keeps the later ones in its heap, so the process
// held far more than it used long after a large sync.
void keepLargeBuffersReturnable();

// Gives the heap's free pages back to the system (glibc keeps them, in
// holes between the blocks still in use, however much was freed).
void releaseFreedMemory();

} // namespace tsy
