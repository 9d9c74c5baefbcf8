// Leaks that are not ours: Mesa keeps some of a context's objects until the
// process ends (OSMesa's framebuffers, GLX's per-display state), and
// LeakSanitizer reports them from inside its libraries. Our own allocations
// stay checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGL.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}
