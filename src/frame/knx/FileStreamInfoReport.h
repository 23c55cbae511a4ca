/*
 * Lays out a file stream block as a typed view, whose accessors read and write the frame's octets
 * through the field specs declared here.
 */
#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// A_FileStream_InfoReport: a 4-bit file handle and block sequence number share octet 2;
/// the block's octets follow as the tail.
class FileStreamInfoReport final : public FrameView<FileStreamInfoReport>
{
public:
    // The handle is the high nibble: an octet 2 of 0x35 holds handle 3 and sequence number 5.
    static constexpr FieldSpec FileHandle = bits("file_handle", 2, 7, 4);
    static constexpr FieldSpec FileBlockSequenceNumber = bits("file_block_sequence_number", 2, 3, 4);
    // The tail starts where the minimum size of 3 ends, so a frame with an empty block is still
    // accepted.
    static constexpr FieldSpec FileBlock = tail("file_block", 3);
    static constexpr FieldSpec Fields[] = {FileHandle, FileBlockSequenceNumber, FileBlock};
    static constexpr FrameSpec Spec = frameSpec("FileStreamInfoReport", "knx", ApciForm::Long10, 0x3F0, 3, Fields);

    using FrameView::FrameView;

    std::uint8_t getFileHandle() const { return readField<FileHandle>(); }
    void setFileHandle(std::uint8_t handle) { writeField<FileHandle>(handle); }
    std::uint8_t getFileBlockSequenceNumber() const { return readField<FileBlockSequenceNumber>(); }
    void setFileBlockSequenceNumber(std::uint8_t number) { writeField<FileBlockSequenceNumber>(number); }
    Buffer getFileBlock() const { return readBytes<FileBlock>(); }
    void setFileBlock(const Buffer& block) { writeBytes<FileBlock>(block); }
};

} // namespace tarvo::frame::knx
