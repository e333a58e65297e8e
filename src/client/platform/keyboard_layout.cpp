/*
 * Turns the program's numeric language IDs into a layout name, an indicator text and, on XKB
 * builds running under X11, a switch of the keyboard group. activateKeyboardLayout maps the ID to
 * candidate group names, reaches the X display through Qt's native interface and locks the first
 * XKB group whose name starts with a candidate. Elsewhere, or for an ID with no names, it returns
 * false; SwitchKeyboardLayout ignores that result and returns the indicator anyway.
 */
#include "client/platform/keyboard_layout.h"

#include <QGuiApplication>
#include <QStringList>

#if defined(KANTIRA_HAVE_XKB)
// Xlib's macros (None, Bool, Status, ...) clash with Qt names: include last.
#include <QtGui/qguiapplication_platform.h>

#include <memory>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace kantira::platform {

namespace {

// XKB group names that stand for a language ID, best match first.
QStringList groupNamesOf(int languageId)
{
    // Names are prefixes tried in order, so "English" also matches other English groups when no US
    // group is found.
    switch (languageId) {
    case kLanguageRussian:
        return {QStringLiteral("Russian")};
    case kLanguageEnglishUs:
        return {QStringLiteral("English (US)"), QStringLiteral("English")};
    default:
        return {};
    }
}

#if defined(KANTIRA_HAVE_XKB)
struct XkbKeyboardDeleter {
    void operator()(XkbDescPtr desc) const { XkbFreeKeyboard(desc, 0, True); }
};
struct XFreeDeleter {
    void operator()(char* p) const { XFree(p); }
};

bool lockXkbGroup(Display* display, const QStringList& wanted)
{
    // The deleter frees the description on each early return.
    std::unique_ptr<XkbDescRec, XkbKeyboardDeleter> desc(XkbAllocKeyboard());
    if (!desc)
        return false;
    desc->dpy = display;
    if (XkbGetNames(display, XkbGroupNamesMask, desc.get()) != Success || !desc->names)
        return false;

    QStringList names;
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        const Atom atom = desc->names->groups[group];
        // Empty slots still take a place, so a list position equals the XKB group number locked
        // below.
        if (atom == 0) {
            names << QString();
            continue;
        }
        std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, atom));
        names << (name ? QString::fromUtf8(name.get()) : QString());
    }
    // Candidates form the outer loop, so the first name that matches any group wins.
    for (const QString& prefix : wanted) {
        for (int group = 0; group < names.size(); ++group) {
            if (!names[group].isEmpty() && names[group].startsWith(prefix, Qt::CaseInsensitive)) {
                const bool locked = XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(group));
                XFlush(display);
                return locked;
            }
        }
    }
    return false;
}
#endif

} // namespace

QString keyboardLayoutName(int languageId)
{
    // Only the low 16 bits count: 1049 is 0x419, padded to "0419" after the "0000".
    return QStringLiteral("0000") + QStringLiteral("%1").arg(languageId & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

QString keyboardLayoutIndicator(int languageId)
{
    return languageId == kLanguageRussian ? QStringLiteral("РУ") : QStringLiteral("EN");
}

bool activateKeyboardLayout(int languageId)
{
    const QStringList wanted = groupNamesOf(languageId);
    if (wanted.isEmpty() || !qGuiApp)
        return false;
#if defined(KANTIRA_HAVE_XKB)
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display())
            return lockXkbGroup(display, wanted);
    }
#endif
    return false;
}

QString SwitchKeyboardLayout(int languageId)
{
    activateKeyboardLayout(languageId);
    return keyboardLayoutIndicator(languageId);
}

} // namespace kantira::platform
