// Compiled into Android builds only. Each call looks the activity up afresh (nothing is cached
// between calls: the activity may be recreated), passes the arguments as a String[] and calls
// the method of that name: `void m(String[])`, or `String getDeviceID(String[])`. A missing
// method or a Java exception becomes NativeError with the exception's text.
#if defined(__ANDROID__)
#include "engine/native/android/AndroidActivity.h"

namespace engine::native {

namespace {

// The NDK's jni.h declares AttachCurrentThread(JNIEnv**, void*), the JDK's (void**, void*).
template <typename Vm>
jint AttachThread(Vm* vm, JNIEnv** env) {
    if constexpr (requires { vm->AttachCurrentThread(env, nullptr); })
        return vm->AttachCurrentThread(env, nullptr);
    else return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
}

struct Env {
    JNIEnv* env = nullptr;
    JavaVM* vm;
    bool attached = false;
    explicit Env(JavaVM* v) : vm(v) {
        jint got = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
        if (got == JNI_EDETACHED) {
            if (AttachThread(vm, &env) != JNI_OK || !env)
                throw NativeError("cannot attach this thread to the Java VM");
            attached = true;
        } else if (got != JNI_OK || !env) {
            throw NativeError("no JNI environment on this thread");
        }
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    ~Env() {
        if (attached) vm->DetachCurrentThread();
    }
};

// Needs a pending exception. It is cleared first because JNI forbids most calls while one is
// pending; the local reference keeps the object.
std::string TakeException(JNIEnv* env) {
    jthrowable ex = env->ExceptionOccurred();
    env->ExceptionClear();
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
    auto text = static_cast<jstring>(env->CallObjectMethod(ex, toString));
    std::string out = "java exception";
    if (text && !env->ExceptionCheck()) {
        const char* chars = env->GetStringUTFChars(text, nullptr);
        out = chars;
        env->ReleaseStringUTFChars(text, chars);
    }
    // toString may throw too; then the generic text is returned and that second exception is
    // dropped.
    env->ExceptionClear();
    return out;
}

}  // namespace

// activityHolder goes to FindClass, so it must be a class name with slashes.
AndroidActivity::AndroidActivity(JavaVM* vm, const char* activityHolder)
    : vm_(vm), holder_(activityHolder) {}

std::optional<std::string> AndroidActivity::call(const std::string& method,
                                                 const std::vector<std::string>& args) {
    Env e(vm_);
    JNIEnv* env = e.env;
    // The frame releases all local references at once, which matters on threads that stay
    // attached. Three arguments reserve 19 slots: one per string and 16 for the rest.
    env->PushLocalFrame(static_cast<jint>(args.size()) + 16);
    auto fail = [&](std::string what) -> NativeError {
        // The text is read before the frame is popped, because the references used to read it
        // belong to that frame.
        if (env->ExceptionCheck()) what += ": " + TakeException(env);
        env->PopLocalFrame(nullptr);
        return NativeError(method + ": " + what);
    };
    jclass holder = env->FindClass(holder_.c_str());
    if (!holder) throw fail("no class " + holder_);
    jfieldID field = env->GetStaticFieldID(holder, "currentActivity", "Landroid/app/Activity;");
    if (!field) throw fail("no current activity field");
    jobject activity = env->GetStaticObjectField(holder, field);
    if (!activity) throw fail("no current activity");
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray jargs = env->NewObjectArray(static_cast<jsize>(args.size()), stringClass, nullptr);
    for (size_t i = 0; i < args.size(); ++i)
        env->SetObjectArrayElement(jargs, static_cast<jsize>(i),
                                   env->NewStringUTF(args[i].c_str()));
    jclass cls = env->GetObjectClass(activity);
    bool returnsString = method == "getDeviceID";
    // A JNI signature includes the return type, so a Java method with the right name but other
    // types is not found.
    jmethodID m = env->GetMethodID(
        cls, method.c_str(),
        returnsString ? "([Ljava/lang/String;)Ljava/lang/String;" : "([Ljava/lang/String;)V");
    if (!m) throw fail("no such method");
    std::optional<std::string> result;
    if (returnsString) {
        auto s = static_cast<jstring>(env->CallObjectMethod(activity, m, jargs));
        if (env->ExceptionCheck()) throw fail("call failed");
        // A null Java string leaves the result empty.
        if (s) {
            const char* chars = env->GetStringUTFChars(s, nullptr);
            result = chars;
            env->ReleaseStringUTFChars(s, chars);
        }
    } else {
        env->CallVoidMethod(activity, m, jargs);
        if (env->ExceptionCheck()) throw fail("call failed");
    }
    // The text was copied into result, so its Java string can go.
    env->PopLocalFrame(nullptr);
    return result;
}

}  // namespace engine::native
#endif
