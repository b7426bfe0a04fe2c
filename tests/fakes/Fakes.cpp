// Anchors the fakes library; the fakes themselves are small headers.
