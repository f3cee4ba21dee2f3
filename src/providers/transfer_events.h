#pragma once

class NearbyService;
class TransferProvider;

// Joins the nearby service's transfer events to the transfer state, each
// passing its arguments straight on: an incoming batch or file, progress,
// completion, failure, cancellation and pause of a file. Done once, when both
// exist; a front end that reports the events wraps the callbacks set here.
void joinTransferEvents(NearbyService& nearby, TransferProvider& transfers);
