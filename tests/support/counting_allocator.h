#pragma once
// Every allocation of the program, counted on any thread: a test program that links
// lumaset_counting_allocator replaces the global allocation functions with counting ones.
namespace testing_support {

// How many allocations the program has made so far.
long allocationsMade();

}  // namespace testing_support
