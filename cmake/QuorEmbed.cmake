set(QUOR_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake")

# quor_embed_file(<out-var> <file> <symbol> [<output-dir>]): appends to <out-var> a generated .cpp that defines
# `std::string_view quor::embedded::<symbol>()` holding the file's bytes. Regenerated when the
# file changes, so no embedded text is ever a hand-made copy.
function(quor_embed_file out_var input symbol)
    get_filename_component(input "${input}" ABSOLUTE)
    set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
    if(ARGC GREATER 3)
        set(output_dir "${ARGV3}")
    endif()
    set(output "${output_dir}/${symbol}.cpp")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
                -P "${QUOR_EMBED_SCRIPT}"
        DEPENDS "${input}" "${QUOR_EMBED_SCRIPT}"
        COMMENT "Embedding ${input}"
        VERBATIM)
    set(${out_var} ${${out_var}} "${output}" PARENT_SCOPE)
endfunction()
