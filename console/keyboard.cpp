#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "runtime/keys.h"

namespace console {

namespace {

//----------------------------------------------------------------------------
// Keys of the US layout: character -> virtual key, scan code, shift

constexpr uint32_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
constexpr uint32_t VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70;

struct KeyPlace {
    uint32_t virtual_key, scan_code;
    bool shifted;
};

// Rows of the keyboard as they are typed plain and with Shift.
struct LayoutRow {
    const char* plain;
    const char* shifted;
    const uint8_t* virtual_keys;
    uint32_t first_scan;
};

constexpr uint8_t kDigitKeys[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0xBD, 0xBB};
constexpr uint8_t kTopKeys[] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0xDB, 0xDD};
constexpr uint8_t kHomeKeys[] = {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 0xBA, 0xDE, 0xC0};
constexpr uint8_t kBottomKeys[] = {0xDC, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', 0xBC, 0xBE, 0xBF};

constexpr LayoutRow kLayout[] = {
    {"1234567890-=", "!@#$%^&*()_+", kDigitKeys, 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", kTopKeys, 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", kHomeKeys, 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", kBottomKeys, 0x2B},
};

bool place_of(uint32_t character, KeyPlace& place) {
    for (const LayoutRow& row : kLayout) {
        for (std::size_t i = 0; row.plain[i]; ++i) {
            if (static_cast<unsigned char>(row.plain[i]) == character ||
                static_cast<unsigned char>(row.shifted[i]) == character) {
                place = {row.virtual_keys[i], row.first_scan + static_cast<uint32_t>(i),
                         static_cast<unsigned char>(row.shifted[i]) == character};
                return true;
            }
        }
    }
    if (character == ' ') {
        place = {VK_SPACE, 0x39, false};
        return true;
    }
    return false;
}

TerminalKey character_key(uint32_t character, uint32_t state) {
    KeyPlace place{};
    if (place_of(character, place)) {
        return {character, place.scan_code, place.virtual_key, state | (place.shifted ? rt::KEY_SHIFT : 0)};
    }
    return {character, 0, 0, state};
}

// Control characters as the keys that type them.
TerminalKey control_key(uint8_t byte, uint32_t state) {
    switch (byte) {
        case 0x0D:
        case 0x0A: return {13, 0x1C, VK_RETURN, state};
        case 0x09: return {9, 0x0F, VK_TAB, state};
        case 0x08:
        case 0x7F: return {8, 0x0E, VK_BACK, state};
        case 0x1B: return {27, 0x01, VK_ESCAPE, state};
        case 0x00: return {0, 0x03, '2', state | rt::KEY_LEFT_CTRL};  // Ctrl+@ / Ctrl+Space
        default: {
            // Ctrl+A .. Ctrl+Z, and the four after them.
            uint32_t letter = byte <= 26 ? 'a' + byte - 1u : 0;
            if (letter) {
                TerminalKey key = character_key(letter, state | rt::KEY_LEFT_CTRL);
                key.character = byte;
                return key;
            }
            return {byte, 0, 0, state | rt::KEY_LEFT_CTRL};
        }
    }
}

// Modifier parameter of CSI sequences: 1 + (1 Shift, 2 Alt, 4 Ctrl).
uint32_t modifier_state(int parameter) {
    int bits = parameter > 1 ? parameter - 1 : 0;
    uint32_t state = 0;
    if (bits & 1) state |= rt::KEY_SHIFT;
    if (bits & 2) state |= rt::KEY_LEFT_ALT;
    if (bits & 4) state |= rt::KEY_LEFT_CTRL;
    return state;
}

TerminalKey navigation_key(uint32_t scan, uint32_t virtual_key, uint32_t state) {
    return {0, scan, virtual_key, state | rt::KEY_ENHANCED};
}

TerminalKey function_key(int number, uint32_t state) {
    uint32_t scan = number <= 10 ? 0x3A + static_cast<uint32_t>(number) : 0x57 + static_cast<uint32_t>(number - 11);
    return {0, scan, VK_F1 + static_cast<uint32_t>(number - 1), state};
}

// The key a final byte of "ESC [ ... x" or "ESC O x" names, if any.
bool letter_sequence_key(uint8_t final_byte, uint32_t state, TerminalKey& key) {
    switch (final_byte) {
        case 'A': key = navigation_key(0x48, VK_UP, state); return true;
        case 'B': key = navigation_key(0x50, VK_DOWN, state); return true;
        case 'C': key = navigation_key(0x4D, VK_RIGHT, state); return true;
        case 'D': key = navigation_key(0x4B, VK_LEFT, state); return true;
        case 'H': key = navigation_key(0x47, VK_HOME, state); return true;
        case 'F': key = navigation_key(0x4F, VK_END, state); return true;
        case 'P': key = function_key(1, state); return true;
        case 'Q': key = function_key(2, state); return true;
        case 'R': key = function_key(3, state); return true;
        case 'S': key = function_key(4, state); return true;
        default: return false;
    }
}

// The key of "ESC [ n ~".
bool tilde_sequence_key(int number, uint32_t state, TerminalKey& key) {
    switch (number) {
        case 1:
        case 7: key = navigation_key(0x47, VK_HOME, state); return true;
        case 2: key = navigation_key(0x52, VK_INSERT, state); return true;
        case 3: key = navigation_key(0x53, VK_DELETE, state); return true;
        case 4:
        case 8: key = navigation_key(0x4F, VK_END, state); return true;
        case 5: key = navigation_key(0x49, VK_PRIOR, state); return true;
        case 6: key = navigation_key(0x51, VK_NEXT, state); return true;
        case 11:
        case 12:
        case 13:
        case 14: key = function_key(number - 10, state); return true;
        case 15: key = function_key(5, state); return true;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: key = function_key(number - 11, state); return true;
        case 23:
        case 24: key = function_key(number - 12, state); return true;
        default: return false;
    }
}

// What the decoders return for the first bytes of a key whose last bytes are
// not in the block. Only while more input may follow: at the end of input the
// bytes are taken as they are.
constexpr std::size_t kNeedsMore = SIZE_MAX;

// Decodes "ESC [" or "ESC O" sequences starting at `i` (just after ESC);
// returns the bytes used, 0 when this is no sequence we know, or kNeedsMore.
std::size_t decode_sequence(const uint8_t* bytes, std::size_t count, std::size_t i, bool more_may_follow,
                            std::vector<TerminalKey>& keys) {
    if (i >= count || (bytes[i] != '[' && bytes[i] != 'O')) return 0;
    std::size_t j = i + 1;
    int parameters[2] = {0, 0};
    int index = 0;
    while (j < count && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
        if (bytes[j] == ';') {
            if (++index > 1) return 0;
        } else if (parameters[index] < 1000) {
            parameters[index] = parameters[index] * 10 + (bytes[j] - '0');
        }
        ++j;
    }
    if (j >= count) return more_may_follow ? kNeedsMore : 0;
    uint32_t state = modifier_state(parameters[1]);
    TerminalKey key{};
    bool known =
        bytes[j] == '~' ? tilde_sequence_key(parameters[0], state, key) : letter_sequence_key(bytes[j], state, key);
    if (!known) return j + 1 - i;  // a sequence we do not know: skip it whole
    keys.push_back(key);
    return j + 1 - i;
}

// One UTF-8 character as a code page 437 byte when it has one there.
std::size_t decode_utf8(const uint8_t* bytes, std::size_t count, uint32_t state, bool more_may_follow,
                        std::vector<TerminalKey>& keys);

// ESC starts a sequence, or gives the next key Alt, or is the Escape key.
std::size_t decode_escape(const uint8_t* bytes, std::size_t count, bool more_may_follow,
                          std::vector<TerminalKey>& keys) {
    if (count == 1) {
        if (more_may_follow) return kNeedsMore;
        keys.push_back(control_key(0x1B, 0));
        return 1;
    }
    std::size_t used = decode_sequence(bytes, count, 1, more_may_follow, keys);
    if (used == kNeedsMore) return kNeedsMore;
    if (used) return 1 + used;
    // ESC before another key: that key with Alt.
    uint8_t next = bytes[1];
    if (next == 0x1B) {
        keys.push_back(control_key(0x1B, 0));
        return 1;
    }
    if (next < 0x20 || next == 0x7F) {
        keys.push_back(control_key(next, rt::KEY_LEFT_ALT));
        return 2;
    }
    if (next < 0x80) {
        keys.push_back(character_key(next, rt::KEY_LEFT_ALT));
        return 2;
    }
    std::size_t character = decode_utf8(bytes + 1, count - 1, rt::KEY_LEFT_ALT, more_may_follow, keys);
    return character == kNeedsMore ? kNeedsMore : 1 + character;
}

// Decodes the key at the start of the block; returns the bytes it took, or kNeedsMore.
std::size_t decode_key(const uint8_t* bytes, std::size_t count, bool more_may_follow, std::vector<TerminalKey>& keys) {
    uint8_t byte = bytes[0];
    if (byte == 0x1B) return decode_escape(bytes, count, more_may_follow, keys);
    if (byte < 0x20 || byte == 0x7F) {
        keys.push_back(control_key(byte, 0));
        return 1;
    }
    if (byte < 0x80) {
        keys.push_back(character_key(byte, 0));
        return 1;
    }
    return decode_utf8(bytes, count, 0, more_may_follow, keys);
}

// Decodes the keys of a block; returns the bytes used. With `more_may_follow`,
// a key whose last bytes are not in the block is left for the next block:
// a terminal's key sequence can be split between two reads.
std::size_t decode_keys(const uint8_t* bytes, std::size_t count, bool more_may_follow, std::vector<TerminalKey>& keys) {
    std::size_t i = 0;
    while (i < count) {
        std::size_t used = decode_key(bytes + i, count - i, more_may_follow, keys);
        if (used == kNeedsMore) break;
        i += used;
    }
    return i;
}

//----------------------------------------------------------------------------
// Terminal mode and signals

termios g_saved_mode;
// Signal handlers read and change these, hence lock-free atomics.
std::atomic<bool> g_raw{false};
std::atomic<bool> g_raw_given_up{false};
std::atomic<int> g_close_requests{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
bool g_close_signals_taken = false;
bool g_fatal_signals_taken = false;
bool g_input_closed = false;

// Signals that ask the program to close (see on_close_signal)...
constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};
// ...the others that end the process unless it catches them...
constexpr int kFatalSignals[] = {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS, SIGXCPU, SIGXFSZ};
// ...and those that end it too, but that a program catching them uses to be
// told something and carry on: they are only taken while they end the process,
// or the terminal would leave raw mode each time one comes.
constexpr int kNoticeSignals[] = {SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

// The console's handlers compose with the program's. When the console takes a
// signal over (the close signals at the first poll, the others when raw mode
// is first entered), it keeps what the signal did before; a signal found
// ignored stays ignored. A handler found there is chained to: it runs after
// the console's, in place of the default action, so a program that catches a
// signal for itself (to end a loop on SIGINT, say) still sees it. A
// handler the program installs later replaces the console's; the terminal is
// then restored at exit as usual.
struct sigaction g_previous_actions[NSIG];

using SignalHandler = void (*)(int, siginfo_t*, void*);

bool is_ignored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

bool has_handler(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

void call_previous_handler(int signal_number, siginfo_t* info, void* context) {
    const struct sigaction& previous = g_previous_actions[signal_number];
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal_number, info, context);
    } else if (has_handler(previous)) {
        previous.sa_handler(signal_number);
    }
}

// Async-signal-safe, as tcsetattr is.
void restore_terminal() {
    if (g_raw.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
}

// The first close signal asks the program to close, as the window's close
// button does; the program reads the request as a key. The terminal is
// restored at once and stays so, and the signal does what it did before from
// then on: by default the next one ends the process.
void on_close_signal(int signal_number, siginfo_t* info, void* context) {
    int saved_errno = errno;
    g_close_requests.fetch_add(1);
    g_raw_given_up = true;
    restore_terminal();
    sigaction(signal_number, &g_previous_actions[signal_number], nullptr);
    call_previous_handler(signal_number, info, context);
    errno = saved_errno;
}

// A signal that ends the process would leave the terminal raw, so it is
// restored first. Without a handler of the program's, the signal then acts by
// default: raised again, it is taken as this handler returns. Should the
// program's handler return instead, the program carries on, and the next poll
// makes the terminal raw again.
void on_fatal_signal(int signal_number, siginfo_t* info, void* context) {
    int saved_errno = errno;
    restore_terminal();
    const struct sigaction& previous = g_previous_actions[signal_number];
    if (has_handler(previous)) {
        call_previous_handler(signal_number, info, context);
    } else {
        sigaction(signal_number, &previous, nullptr);
        raise(signal_number);
    }
    errno = saved_errno;
}

struct sigaction current_action(int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current;
}

void take_over_signal(int signal_number, SignalHandler handler) {
    struct sigaction current = current_action(signal_number);
    if (is_ignored(current)) return;
    // Already ours, as in a child forked after the parent's console took it:
    // what it did before ours is known already.
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == handler) return;
    g_previous_actions[signal_number] = current;
    struct sigaction ours {};
    ours.sa_sigaction = handler;
    // On the alternate stack when the program has one: a stack overflow's
    // SIGSEGV can be handled nowhere else.
    ours.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    sigaction(signal_number, &ours, nullptr);
}

void restore_terminal_at_exit() {
    static const bool registered = std::atexit(restore_terminal) == 0;
    (void)registered;
}

void take_close_signals() {
    if (g_close_signals_taken) return;
    g_close_signals_taken = true;
    restore_terminal_at_exit();
    for (int signal_number : kCloseSignals) take_over_signal(signal_number, on_close_signal);
}

void take_fatal_signals() {
    if (g_fatal_signals_taken) return;
    g_fatal_signals_taken = true;
    for (int signal_number : kFatalSignals) take_over_signal(signal_number, on_fatal_signal);
    for (int signal_number : kNoticeSignals) {
        if (!has_handler(current_action(signal_number))) take_over_signal(signal_number, on_fatal_signal);
    }
}

void enter_raw_mode() {
    if (g_raw || g_raw_given_up || !isatty(STDIN_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &g_saved_mode) != 0) return;
    take_fatal_signals();
    termios raw = g_saved_mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // Signals wait while the mode changes, so that a handler finds in g_raw
    // what the terminal's mode is.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    if (!g_raw_given_up && tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_raw = true;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void push_close_request() {
    // As the close key arrives from the window: F4 with Alt.
    rt::KeyEventRecord event{1, 0, 1, 1, 0x73, 0x3E, 0, rt::KEY_LEFT_ALT};
    rt::console_key_push(rt::KEY_CLOSE_REQUEST, event);
}

void push_key(const TerminalKey& key) {
    int32_t code = rt::console_key_translate(key.character, key.scan_code, key.virtual_key, key.control_state);
    if (code == rt::KEY_NONE) return;
    rt::KeyEventRecord event{1,
                             0,
                             1,
                             1,
                             static_cast<uint16_t>(key.virtual_key),
                             static_cast<uint16_t>(key.scan_code),
                             static_cast<uint16_t>(key.character),
                             key.control_state};
    rt::console_key_push(code, event);
}

}  // namespace

std::vector<TerminalKey> decode_input(const uint8_t* bytes, std::size_t count) {
    std::vector<TerminalKey> keys;
    decode_keys(bytes, count, false, keys);
    return keys;
}

namespace {

// Code page 437's upper half as Unicode, for typed characters.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::size_t decode_utf8(const uint8_t* bytes, std::size_t count, uint32_t state, bool more_may_follow,
                        std::vector<TerminalKey>& keys) {
    uint8_t lead = bytes[0];
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1) return 1;  // a stray byte: skipped
    std::size_t present = std::min(length, count);
    uint32_t code_point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < present; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) return k;
        code_point = code_point << 6 | (bytes[k] & 0x3F);
    }
    if (present < length) return more_may_follow ? kNeedsMore : 1;  // cut short at the end of input: skipped
    for (uint32_t index = 0; index < 128; ++index) {
        if (kCp437High[index] == code_point) {
            keys.push_back({0x80 + index, 0, 0, state});
            break;
        }
    }
    return length;
}

// How long a read that ended inside a key's bytes waits for the rest. A
// terminal writes a key's sequence at once, so the rest is normally there
// already; the wait tells the Escape key on its own from a sequence's start.
constexpr int kRestOfKeyWaitMilliseconds = 50;

// Whether input, or its end, is there to read within `milliseconds`.
bool input_ready(int milliseconds) {
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    return poll(&ready, 1, milliseconds) > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR));
}

// Pushes the keys of a block; returns the bytes used (see decode_keys).
std::size_t push_keys(const uint8_t* bytes, std::size_t count, bool more_may_follow) {
    std::vector<TerminalKey> keys;
    std::size_t used = decode_keys(bytes, count, more_may_follow, keys);
    for (const TerminalKey& key : keys) push_key(key);
    return used;
}

void close_input(ssize_t read_result) {
    // End of input: a terminal that went away asks the program to close.
    bool terminal = isatty(STDIN_FILENO) || g_raw;
    g_input_closed = true;
    if (terminal || read_result < 0) push_close_request();
}

}  // namespace

void reset_input() {
    g_raw = false;
    g_raw_given_up = false;
    g_input_closed = false;
    g_close_requests.store(0);
    g_close_signals_taken = false;
    g_fatal_signals_taken = false;
}

void poll_input() {
    take_close_signals();
    enter_raw_mode();
    for (int requests = g_close_requests.exchange(0); requests > 0; --requests) push_close_request();
    if (g_input_closed) return;
    uint8_t buffer[kInputBlockSize];
    std::size_t kept = 0;  // the first bytes of a key whose rest is still to come
    while (input_ready(kept ? kRestOfKeyWaitMilliseconds : 0)) {
        ssize_t count = read(STDIN_FILENO, buffer + kept, sizeof buffer - kept);
        if (count <= 0) {
            push_keys(buffer, kept, false);
            close_input(count);
            return;
        }
        std::size_t filled = kept + static_cast<std::size_t>(count);
        std::size_t used = push_keys(buffer, filled, true);
        // The keys we know are short: a buffer full of one unfinished key is none of them.
        if (used == 0 && filled == sizeof buffer) used = push_keys(buffer, filled, false);
        kept = filled - used;
        std::memmove(buffer, buffer + used, kept);
    }
    // Nothing more came: the kept bytes are taken as they are, a lone ESC as the Escape key.
    push_keys(buffer, kept, false);
}

}  // namespace console
