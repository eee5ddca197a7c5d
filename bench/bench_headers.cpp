// The one source of the target that makes the benchmarks' precompiled
// header; it has nothing of its own.
