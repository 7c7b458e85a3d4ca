# Draws the genome-wide F profile of every trait of a Tessellan result file,
# with the trait's critical value, from the block "_F_plot_for_R" (written
# when the settings file holds "_output_for_R 1").
#
# Usage:  Rscript plot_F_profile.R RESULT_FILE [PDF_FILE]
#   e.g.  Rscript docs/plot_F_profile.R examples/dh.tsl
# writes one page per trait into PDF_FILE (default: the result's name with
# "_F_profile.pdf" in place of its extension).
#
# The block, line by line after its name:
#   1  the critical F value of each trait
#   2  the middle of each chromosome on the genome axis (cM)
#   3  the position of every marker on the genome axis
#   4  the position of every scan point on the genome axis
#   5  the trait names
#   6  and on: for each trait, the F value of every scan point
# On the genome axis each chromosome begins where the one before it ends (at
# its last marker).

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript plot_F_profile.R RESULT_FILE [PDF_FILE]")
result <- args[1]
pdf_file <- if (length(args) > 1) args[2] else paste0(sub("\\.[^./]*$", "", result), "_F_profile.pdf")

file_lines <- readLines(result)
start <- match("_F_plot_for_R", trimws(file_lines))
if (is.na(start)) stop("no block _F_plot_for_R in ", result, ": set _output_for_R 1 in tessellan.conf")
numbers <- function(k) scan(text = file_lines[start + k], quiet = TRUE)

critical <- numbers(1)
middles <- numbers(2)
markers <- numbers(3)
points <- numbers(4)
traits <- scan(text = file_lines[start + 5], what = "", quiet = TRUE)

# The chromosome boundaries follow from the middles: the first chromosome
# begins at 0, each one ends as far beyond its middle as it began before it.
bounds <- numeric(length(middles) + 1)
for (k in seq_along(middles)) bounds[k + 1] <- 2 * middles[k] - bounds[k]
chromosome <- findInterval(points, bounds, rightmost.closed = TRUE)

pdf(pdf_file, width = 10, height = 4)
for (t in seq_along(traits)) {
  f <- numbers(5 + t)
  top <- max(c(f, critical[t]), na.rm = TRUE) * 1.05
  plot(range(bounds), c(0, top), type = "n", xaxt = "n", xaxs = "i",
       xlab = "chromosome", ylab = "F", main = traits[t])
  abline(v = bounds, col = "grey70")
  for (k in unique(chromosome)) {
    on <- chromosome == k
    lines(points[on], f[on], lwd = 1.5)
  }
  abline(h = critical[t], lty = 2, col = "red")
  axis(1, at = middles, labels = seq_along(middles), tick = FALSE)
  rug(markers, ticksize = 0.02)
}
invisible(dev.off())
cat("The F profiles of", length(traits), "trait(s) are drawn in", pdf_file, "\n")
