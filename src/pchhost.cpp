// Only the host of the precompiled Qt header the libraries reuse; no code of its own.
