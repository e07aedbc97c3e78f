/*
 * Downloads one HTTP or HTTPS GET response into an HttpReceiver, passing on the status and then
 * the body chunks as they arrive. get sets up an easy handle inside a one-handle multi stack and
 * then loops: it performs, collects the finished result, checks the stop token and an idle
 * deadline, and polls for at most 250 ms. Every header or body callback refreshes that idle
 * deadline. The callbacks share a Transfer with the loop, which stores receiver exceptions and
 * refusals until the loop ends and turns them into the outcome. Failures surface as an HttpError
 * of kind failed, cancelled or timedOut.
 */
#include "platform/linux/system/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace quillark {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 10;
// Upper bound of one wait, so the idle deadline is looked at even when the
// socket stays quiet.
constexpr std::chrono::milliseconds kLongestWait{250};

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
    CURL* easy = nullptr;
    HttpReceiver* receiver = nullptr;
    SteadyClock::time_point lastActivity = SteadyClock::now();
    bool responded = false;
    bool endedByReceiver = false;
    std::exception_ptr receiverError;

    // Exceptions must not unwind through libcurl: they are kept and rethrown
    // once the transfer is over.
    template <typename Fn>
    bool call(Fn&& fn) {
        // Once a receiver returns false or throws, endedByReceiver stays set and call returns
        // false from then on.
        try {
            if (!fn()) {
                endedByReceiver = true;
            }
        } catch (...) {
            receiverError = std::current_exception();
            endedByReceiver = true;
        }
        return !endedByReceiver;
    }

    bool respond() {
        responded = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return call([&] { return receiver->receiveResponse(static_cast<int>(status)); });
    }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer.lastActivity = SteadyClock::now();
    // The status reaches the receiver before the first chunk of data, and only once.
    if (!transfer.responded && !transfer.respond()) {
        // Returning CURL_WRITEFUNC_ERROR makes libcurl abort the transfer.
        return CURL_WRITEFUNC_ERROR;
    }
    if (bytes == 0) {
        return 0;
    }
    if (!transfer.call([&] { return transfer.receiver->receiveData(data, bytes); })) {
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
    // Headers count as activity for the idle deadline but are not passed on; returning the full
    // size accepts them.
    static_cast<Transfer*>(user)->lastActivity = SteadyClock::now();
    return size * count;
}

void check(CURLcode code, const char* what) {
    if (code != CURLE_OK) {
        throw HttpError(HttpError::Kind::failed, std::string("Could not set up the download (") +
                                                     what + "): " + curl_easy_strerror(code));
    }
}

void configure(CURL* easy, const HttpRequest& request, curl_slist* headers, Transfer& transfer,
               char* errorBuffer) {
    check(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()), "url");
    check(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"), "protocols");
    check(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"), "redirect protocols");
    check(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L), "redirects");
    check(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects), "redirect limit");
    check(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L), "method");
    // Keeps libcurl from using signals, since transfers run on worker threads.
    check(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L), "signals");
    // The idle timeout also bounds connecting; a CURLE_OPERATION_TIMEDOUT from that becomes a
    // timedOut error in get.
    check(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                           static_cast<long>(request.idleTimeout.count())),
          "connect timeout");
    check(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers), "headers");
    check(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody), "body callback");
    check(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer), "body callback");
    check(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader), "header callback");
    check(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer), "header callback");
    check(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer), "error buffer");
    check(curl_easy_setopt(easy, CURLOPT_USERAGENT, "Quillark"), "user agent");
}

std::string describe(CURLcode code, const char* errorBuffer) {
    std::string message = "Download failed: ";
    // errorBuffer starts zeroed, so an empty buffer means libcurl wrote no detail and the generic
    // text for the code is used.
    message += errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    return message;
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
    // Thread-safe and reference-counted in the libcurl versions we build with.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw HttpError(HttpError::Kind::failed, "libcurl could not be initialised");
    }
}

CurlHttpClient::~CurlHttpClient() {
    curl_global_cleanup();
}

void CurlHttpClient::get(const HttpRequest& request, HttpReceiver& receiver, std::stop_token stop) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        throw HttpError(HttpError::Kind::failed, "Could not set up the download");
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        // curl_slist_append returns the head of the list, which is the same pointer once the list
        // exists. release comes first so that reset does not free the list it is handed back.
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (extended == nullptr) {
            throw HttpError(HttpError::Kind::failed, "Could not set up the download");
        }
        headers.release();
        headers.reset(extended);
    }

    Transfer transfer;
    transfer.easy = easy.get();
    transfer.receiver = &receiver;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    configure(easy.get(), request, headers.get(), transfer, errorBuffer);
    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
        throw HttpError(HttpError::Kind::failed, "Could not start the download");
    }
    // The easy handle must leave the multi stack before either is cleaned up.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), easy.get()};

    // Declared after Detach, so it is unregistered before the handle leaves the stack;
    // curl_multi_wakeup makes a pending curl_multi_poll return at once.
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });

    std::optional<CURLcode> result;
    // The idle clock starts here rather than when Transfer was built, so setup time does not count
    // against it.
    transfer.lastActivity = SteadyClock::now();
    while (!result) {
        if (stop.stop_requested()) {
            throw HttpError(HttpError::Kind::cancelled, "The download was cancelled");
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            throw HttpError(HttpError::Kind::failed, "Download failed: libcurl stopped working");
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
            }
        }
        // A receiver that stopped the transfer ends the loop even before libcurl reports the
        // transfer done.
        if (result || transfer.endedByReceiver) {
            break;
        }
        const auto idle = SteadyClock::now() - transfer.lastActivity;
        if (idle >= request.idleTimeout) {
            throw HttpError(HttpError::Kind::timedOut, "The download timed out");
        }
        // Example: an idleTimeout of 30 s with 29.9 s idle leaves 100 ms, so the poll waits 100 ms
        // instead of 250. ceil keeps a sub-millisecond remainder from becoming a zero wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(request.idleTimeout - idle);
        const int wait = static_cast<int>(std::min(left, kLongestWait).count());
        if (curl_multi_poll(multi.get(), nullptr, 0, wait, nullptr) != CURLM_OK) {
            throw HttpError(HttpError::Kind::failed, "Download failed: libcurl stopped working");
        }
    }

    // A receiver exception takes precedence over any libcurl result, including the write error
    // that the abort produced.
    if (transfer.receiverError) {
        std::rethrow_exception(transfer.receiverError);
    }
    // The receiver chose to stop, so this is not an error.
    if (transfer.endedByReceiver) {
        return;
    }
    if (*result == CURLE_OPERATION_TIMEDOUT) {
        throw HttpError(HttpError::Kind::timedOut, "The download timed out");
    }
    if (*result != CURLE_OK) {
        throw HttpError(HttpError::Kind::failed, describe(*result, errorBuffer));
    }
    // An answer without a body (a bare 404, a 416) reaches the receiver here.
    if (!transfer.responded) {
        transfer.respond();
        if (transfer.receiverError) {
            std::rethrow_exception(transfer.receiverError);
        }
    }
}

}  // namespace quillark
