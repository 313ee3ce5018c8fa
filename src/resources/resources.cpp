// The resources are compiled in by qt_add_resources and register themselves;
// this library has no code of its own.
