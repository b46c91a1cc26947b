# Redmine's own formatters, from Debian's redmine package, without a
# server or a database: the text on standard input as Redmine shows it.
#
#   ruby -ractive_support/all -raction_view redmine-render.rb textile|commonmark
#
# Only the formatter and the helpers it needs are loaded.  The CommonMark
# formatter asks Redmine's configuration whether line ends are hard
# breaks; with no configuration file they are not, which is what the
# stand-in below answers.
REDMINE = ENV.fetch("TV_REDMINE_LIB", "/usr/share/redmine/lib/redmine/")
KIND = ARGV[0]

COMMON = %w[helpers/url wiki_formatting/links_helper].freeze
TEXTILE = %w[wiki_formatting/textile/redcloth3 wiki_formatting/textile/formatter].freeze
COMMONMARK = %w[wiki_formatting/markdown/formatter
                wiki_formatting/common_mark/markdown_filter
                wiki_formatting/common_mark/sanitization_filter
                wiki_formatting/common_mark/syntax_highlight_filter
                wiki_formatting/common_mark/fixup_auto_links_filter
                wiki_formatting/common_mark/external_links_filter
                wiki_formatting/common_mark/formatter].freeze

case KIND
when "textile"
  (COMMON + TEXTILE).each { |f| require REDMINE + f }
  formatter = Redmine::WikiFormatting::Textile::Formatter
when "commonmark"
  require "redcarpet"
  require "html/pipeline"
  require "commonmarker"
  module Redmine
    module Configuration
      def self.[](_name)
        nil
      end
    end
  end
  (COMMON + COMMONMARK).each { |f| require REDMINE + f }
  formatter = Redmine::WikiFormatting::CommonMark::Formatter
else
  abort "usage: redmine-render.rb textile|commonmark"
end

puts formatter.new(STDIN.read.force_encoding("UTF-8")).to_html
