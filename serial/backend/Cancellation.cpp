/*
 * Keeps a per-thread pointer to the innermost scope's own token copy; each scope puts the previous
 * pointer back, so scopes must end in reverse order.
 */
#include "serial/backend/Cancellation.h"

namespace serial::backend {
namespace {

thread_local const std::stop_token* current = nullptr;

}  // namespace

CancelScope::CancelScope(std::stop_token token) : token_(std::move(token)), outer_(current) { current = &token_; }

CancelScope::~CancelScope() { current = outer_; }

bool CancelRequested() { return current && current->stop_requested(); }

bool CancelScopeActive() { return current != nullptr; }

}  // namespace serial::backend
