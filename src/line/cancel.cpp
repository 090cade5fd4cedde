/*
 * Keeps one cancel flag pointer per thread; nested scopes restore the outer one, and without a
 * flag nothing counts as cancelled.
 */
#include "line/cancel.h"

namespace line {
namespace {
thread_local const std::atomic<bool> *current_token = nullptr;
}

bool current_job_cancelled() {
    return current_token && current_token->load();
}

CancelScope::CancelScope(const std::atomic<bool> *token) : previous_(current_token) {
    current_token = token;
}

CancelScope::~CancelScope() {
    current_token = previous_;
}

}  // namespace line
